#include "download/worker_thread.h"

WorkerThread::WorkerThread(std::function<void()> body) : m_state(std::make_shared<State>()) {
    // Detached at once: a thread still running when the engine goes is left to
    // wind down on its own, and nobody may have to join it. The shared state tells
    // when the body has ended. Its alternate signal stack comes with the thread,
    // as for every thread of the process.
    std::thread([state = m_state, body = std::move(body)] {
        body();
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->ended_changed.notify_all();
    }).detach();
}

bool WorkerThread::HasEnded() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

bool WorkerThread::WaitForEnd(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_state->mutex);
    return m_state->ended_changed.wait_for(lock, bound, [&] { return m_state->ended; });
}
