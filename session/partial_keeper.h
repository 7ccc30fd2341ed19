#pragma once
// Keeps the record of a large download's content true while the content grows.
// A thread of its own puts what was written so far on the disk and only then
// records that count as durable, once at least kStep more was written and no
// sooner than kInterval after its last record: a kill or a power cut loses at
// most about that much of the download, and the writing never waits for the
// disk.
//
// Made, told and destroyed on the writer's thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

class PartialKeeper {
public:
    static constexpr uint64_t kStep = uint64_t{1} << 20;
    static constexpr std::chrono::milliseconds kInterval{250};

    // Both run on the keeper's thread. flush puts every byte written before it
    // was called on the disk; record saves a count of bytes so put there.
    using Flush = std::function<std::error_code()>;
    using Record = std::function<void(uint64_t durable)>;

    // durable: the bytes on the disk and recorded already.
    PartialKeeper(Flush flush, Record record, uint64_t durable);
    // Stops the thread, waiting for a flush or a record under way; nothing is
    // recorded after.
    ~PartialKeeper();
    PartialKeeper(const PartialKeeper&) = delete;
    PartialKeeper& operator=(const PartialKeeper&) = delete;

    // The content now holds written bytes. Never blocks on the disk.
    void Wrote(uint64_t written);

private:
    void Run();

    Flush m_flush;
    Record m_record;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_written;
    uint64_t m_durable;
    bool m_stopping = false;
    std::thread m_thread;
};
