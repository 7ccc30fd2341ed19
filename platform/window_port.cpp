#include "platform/window_port.h"

#include "platform/window_thread.h"

namespace platform {
namespace {

enum class CallState { Queued, Running, Done, Dropped };

struct PendingCall {
    CallState state = CallState::Queued;
    intptr_t result = 0;
};

}  // namespace

std::optional<intptr_t> WindowPort::Send(std::function<intptr_t()> call) {
    auto pending = std::make_shared<PendingCall>();
    std::unique_lock lock(m_mutex);
    if (m_closed) return std::nullopt;
    EnqueueLocked({[this, pending, call = std::move(call)] {
                       {
                           std::lock_guard guard(m_mutex);
                           pending->state = CallState::Running;
                       }
                       const intptr_t result = call();
                       std::lock_guard guard(m_mutex);
                       pending->result = result;
                       pending->state = CallState::Done;
                       m_changed.notify_all();
                   },
                   false});
    m_changed.wait(lock, [&] {
        if (pending->state == CallState::Done) return true;
        // A call already running finishes first: it reads the sender's payload.
        if (m_closed && pending->state == CallState::Queued) pending->state = CallState::Dropped;
        return pending->state == CallState::Dropped;
    });
    if (pending->state == CallState::Dropped) return std::nullopt;
    return pending->result;
}

bool WindowPort::Post(std::function<void()> call, size_t limit) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || m_postedWaiting < limit; });
    if (m_closed) return false;
    ++m_postedWaiting;
    EnqueueLocked({std::move(call), true});
    return true;
}

void WindowPort::EnqueueLocked(QueuedCall call) {
    m_queue.push_back(std::move(call));
    ScheduleDrainLocked();
}

void WindowPort::ScheduleDrainLocked() {
    if (m_drainScheduled) return;
    m_drainScheduled = true;
    // The queued event keeps the port alive, so a window destroyed meanwhile only
    // finds it closed.
    PostToWindowThread([self = shared_from_this()] { self->Drain(); });
}

void WindowPort::Drain() {
    std::unique_lock lock(m_mutex);
    m_drainScheduled = false;
    while (!m_closed && !m_queue.empty()) {
        QueuedCall call = std::move(m_queue.front());
        m_queue.pop_front();
        if (call.posted) {
            --m_postedWaiting;
            m_changed.notify_all();
        }
        // A call may open a nested event loop (a message box); what is queued
        // behind it must still be served there, in order.
        if (!m_queue.empty()) ScheduleDrainLocked();
        lock.unlock();
        call.run();
        lock.lock();
    }
}

bool WindowPort::IsWindow() const {
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

void WindowPort::Close() {
    std::deque<QueuedCall> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_queue);
        m_postedWaiting = 0;
        m_changed.notify_all();
    }
}

}  // namespace platform
