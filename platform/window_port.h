#pragma once
// A synchronous port into the window's thread: a worker's send runs a call on the
// window's thread and waits for its result. Once the window is gone, sends are
// dropped, and sends still waiting in the queue are released, so a window that
// closes while workers wait never deadlocks with them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class WindowPort : public std::enable_shared_from_this<WindowPort> {
public:
    // Calls run on the window thread (platform/window_thread.h).
    WindowPort() = default;

    // Worker thread. Blocks until the call has run on the window's thread and
    // returns its result, or returns nothing when the window is gone first. A call
    // that has started always runs to its end before the sender is released.
    std::optional<intptr_t> Send(std::function<intptr_t()> call);

    static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

    // Any thread. Queues a call whose result nobody needs and returns without
    // waiting for it, unless limit posted calls are still waiting to run: then it
    // blocks until one has run, so the window's thread itself posts with kNoLimit.
    // Posted and sent calls run in the order they were made, never inside the
    // Post call itself. Returns false when the window is gone; the call is then
    // dropped, like every posted call still queued when the window goes.
    bool Post(std::function<void()> call, size_t limit);

    // Any thread, non-blocking.
    bool IsWindow() const;

    // Window thread: the window is gone. Queued sends are released undelivered.
    void Close();

private:
    enum class SendState { Queued, Running, Done, Dropped };

    // What a sender waits for. Each sender has its own, so that a finished call
    // wakes its sender alone and not every worker waiting on the port.
    struct PendingSend {
        SendState state = SendState::Queued;
        intptr_t result = 0;
        std::condition_variable settled;
    };

    struct QueuedCall {
        std::function<void()> run;
        // The sender's wait; none for a posted call.
        std::shared_ptr<PendingSend> sent;
    };

    // Queues a call and makes sure a drain of the queue is due on the window's
    // thread. Called with m_mutex held.
    void EnqueueLocked(QueuedCall call);
    // Window thread: runs queued calls in order until the queue is empty.
    void Drain();
    // Called with m_mutex held.
    void ScheduleDrainLocked();

    mutable std::mutex m_mutex;
    // Posters held by their limit wait here for a posted call to run.
    std::condition_variable m_postRoom;
    // Written under m_mutex; read without it by IsWindow, which every worker
    // asks at each step of its transfer.
    std::atomic<bool> m_closed{false};
    // One queue for sent and posted calls keeps them in the order they were made.
    std::deque<QueuedCall> m_queue;
    size_t m_postedWaiting = 0;
    bool m_drainScheduled = false;
};

}  // namespace platform
