#include "platform/window_port.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace platform {
namespace {

enum class CallState { Queued, Running, Done, Dropped };

struct PendingCall {
    std::function<intptr_t()> call;
    CallState state = CallState::Queued;
    intptr_t result = 0;
};

}  // namespace

WindowPort::WindowPort(QObject* context) : m_context(context) {}

std::optional<intptr_t> WindowPort::Send(std::function<intptr_t()> call) {
    auto pending = std::make_shared<PendingCall>();
    pending->call = std::move(call);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return std::nullopt;
    }
    // The port is kept alive by the queued call, so a window destroyed in the
    // meantime only finds it closed.
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        m_context,
        [self, pending] {
            {
                std::lock_guard lock(self->m_mutex);
                if (self->m_closed || pending->state != CallState::Queued) return;
                pending->state = CallState::Running;
            }
            intptr_t result = pending->call();
            std::lock_guard lock(self->m_mutex);
            pending->result = result;
            pending->state = CallState::Done;
            self->m_changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        if (pending->state == CallState::Done) return true;
        // A call already running finishes first: it reads the sender's payload.
        if (m_closed && pending->state == CallState::Queued) pending->state = CallState::Dropped;
        return pending->state == CallState::Dropped;
    });
    if (pending->state == CallState::Dropped) return std::nullopt;
    return pending->result;
}

bool WindowPort::IsWindow() const {
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

void WindowPort::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool OnWindowThread() {
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace platform
