#pragma once
// A synchronous port into the window's thread: a worker's send runs a call on the
// window's thread and waits for its result. Once the window is gone, sends are
// dropped, and sends still waiting in the queue are released, so a window that
// closes while workers wait never deadlocks with them.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace platform {

class WindowPort : public std::enable_shared_from_this<WindowPort> {
public:
    // Window thread. context is an object living on the window's thread; calls
    // are queued to its thread.
    explicit WindowPort(QObject* context);

    // Worker thread. Blocks until the call has run on the window's thread and
    // returns its result, or returns nothing when the window is gone first. A call
    // that has started always runs to its end before the sender is released.
    std::optional<intptr_t> Send(std::function<intptr_t()> call);

    // Any thread, non-blocking.
    bool IsWindow() const;

    // Window thread: the window is gone. Queued sends are released undelivered.
    void Close();

private:
    QObject* m_context;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
};

// True when the caller runs on the thread that owns the program's windows.
bool OnWindowThread();

}  // namespace platform
