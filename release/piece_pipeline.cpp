/*
 * Passes pieces in order to a consumer on a thread of its own, through a bounded queue that makes
 * a fast producer wait.
 */
#include "release/piece_pipeline.h"

#include <utility>

PiecePipeline::PiecePipeline(Consumer consumer)
    : m_consumer(std::move(consumer)), m_thread([this] { Run(); }) {}

// Pieces still queued are dropped, since Run looks at m_stopping first; call Drain before this if
// they matter.
PiecePipeline::~PiecePipeline() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void PiecePipeline::Add(std::vector<uint8_t> piece) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.size() < kMaxQueued; });
    m_queue.push_back(std::move(piece));
    lock.unlock();
    m_changed.notify_all();
}

void PiecePipeline::Drain() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_consuming; });
}

void PiecePipeline::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        const std::vector<uint8_t> piece = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the pop, so Drain cannot take an empty queue for finished
        // work.
        m_consuming = true;
        // The consumer runs unlocked, so Add can queue more meanwhile.
        lock.unlock();
        m_changed.notify_all();
        m_consumer(piece);
        lock.lock();
        m_consuming = false;
        m_changed.notify_all();
    }
}
