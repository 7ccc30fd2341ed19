#include "platform/window_port.h"

#include "platform/window_thread.h"

namespace platform {

std::optional<intptr_t> WindowPort::Send(std::function<intptr_t()> call) {
    auto pending = std::make_shared<PendingSend>();
    std::unique_lock lock(m_mutex);
    if (m_closed) return std::nullopt;
    EnqueueLocked({[this, pending, call = std::move(call)] {
                       {
                           std::lock_guard guard(m_mutex);
                           pending->state = SendState::Running;
                       }
                       const intptr_t result = call();
                       {
                           std::lock_guard guard(m_mutex);
                           pending->result = result;
                           pending->state = SendState::Done;
                       }
                       // Woken after the unlock, the sender finds the mutex free.
                       pending->settled.notify_one();
                   },
                   pending});
    // A call already running finishes first, closed window or not: it reads the
    // sender's payload. Close drops only the calls still queued.
    pending->settled.wait(lock, [&] {
        return pending->state == SendState::Done || pending->state == SendState::Dropped;
    });
    if (pending->state == SendState::Dropped) return std::nullopt;
    return pending->result;
}

bool WindowPort::Post(std::function<void()> call, size_t limit) {
    std::unique_lock lock(m_mutex);
    m_postRoom.wait(lock, [&] { return m_closed || m_postedWaiting < limit; });
    if (m_closed) return false;
    ++m_postedWaiting;
    EnqueueLocked({std::move(call), nullptr});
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
        if (!call.sent) {
            --m_postedWaiting;
            m_postRoom.notify_all();
        }
        // A call may open a nested event loop (a message box); what is queued
        // behind it must still be served there, in order.
        if (!m_queue.empty()) ScheduleDrainLocked();
        lock.unlock();
        call.run();
        lock.lock();
    }
}

bool WindowPort::IsWindow() const { return !m_closed.load(); }

void WindowPort::Close() {
    std::deque<QueuedCall> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_queue);
        m_postedWaiting = 0;
        m_postRoom.notify_all();
        for (const QueuedCall& call : dropped) {
            if (!call.sent) continue;
            call.sent->state = SendState::Dropped;
            call.sent->settled.notify_one();
        }
    }
}

}  // namespace platform
