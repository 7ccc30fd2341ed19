#include "download/worker_thread.h"

#include "platform/signal_stack.h"

WorkerThread::WorkerThread(std::function<void()> body) : m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state, body = std::move(body)] {
        {
            platform::ScopedAlternateSignalStack signalStack;
            body();
        }
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->ended_changed.notify_all();
    });
}

WorkerThread::~WorkerThread() {
    if (!m_thread.joinable()) return;
    if (HasEnded())
        m_thread.join();
    else
        m_thread.detach();
}

bool WorkerThread::HasEnded() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

bool WorkerThread::WaitForEnd(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_state->mutex);
    return m_state->ended_changed.wait_for(lock, bound, [&] { return m_state->ended; });
}
