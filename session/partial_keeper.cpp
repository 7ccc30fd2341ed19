#include "session/partial_keeper.h"

#include <utility>

PartialKeeper::PartialKeeper(Flush flush, Record record, uint64_t durable)
    : m_flush(std::move(flush)),
      m_record(std::move(record)),
      m_written(durable),
      m_durable(durable),
      m_thread([this] { Run(); }) {}

PartialKeeper::~PartialKeeper() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void PartialKeeper::Wrote(uint64_t written) {
    bool due;
    {
        std::lock_guard lock(m_mutex);
        m_written = written;
        due = m_written >= m_durable + kStep;
    }
    if (due) m_changed.notify_one();
}

void PartialKeeper::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_written >= m_durable + kStep; });
        if (m_stopping) return;
        const uint64_t written = m_written;
        lock.unlock();
        const auto began = std::chrono::steady_clock::now();
        // A count is recorded only once its bytes are on the disk; a disk that
        // refuses the flush gets no record beyond what it holds.
        const bool flushed = !m_flush();
        if (flushed) m_record(written);
        lock.lock();
        if (!flushed) return;
        m_durable = written;
        // The flush and the record cost the disk a few writes each: on a fast
        // link they would follow each other without a pause.
        m_changed.wait_until(lock, began + kInterval, [this] { return m_stopping; });
    }
}
