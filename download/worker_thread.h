#pragma once
// One download worker's thread, as the engine holds it: started at once, asked
// whether it has ended, waited for with a bound. A thread still running when its
// holder goes is left to wind down on its own; it then touches nothing but the
// shared channel it was given, and its own state.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThread {
public:
    // Window thread. The body runs on the new thread, with its own alternate
    // signal stack so that a fault there is still caught.
    explicit WorkerThread(std::function<void()> body);
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Window thread, non-blocking.
    bool HasEnded() const;

    // Window thread. Blocks for at most bound; true when the thread has ended.
    bool WaitForEnd(std::chrono::milliseconds bound);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended_changed;
        bool ended = false;
    };
    std::shared_ptr<State> m_state;
};
