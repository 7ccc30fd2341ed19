#pragma once
// Hands pieces of data to a thread of its own that consumes them in order: the
// slow hashing of a large file's content overlaps its reading and writing
// instead of following it.
//
// Add and Drain are called from one thread, the owner's; they block only while
// the consuming thread is behind (kMaxQueued pieces wait) or, for Drain, until
// it has consumed everything. The consumer runs on the other thread, one piece
// at a time; what it changes is the owner's to read once Drain has returned.
// Destroying the pipeline drops what is queued and joins the thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PiecePipeline {
public:
    using Consumer = std::function<void(const std::vector<uint8_t>& piece)>;

    explicit PiecePipeline(Consumer consumer);
    ~PiecePipeline();
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    void Add(std::vector<uint8_t> piece);
    void Add(const uint8_t* data, size_t size) { Add(std::vector<uint8_t>(data, data + size)); }
    // Waits until every piece added has been consumed.
    void Drain();

private:
    // Bounds the memory the queue may take when consuming is the slower side:
    // pieces are chunks of at most 256 KiB.
    static constexpr size_t kMaxQueued = 32;

    void Run();

    Consumer m_consumer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<uint8_t>> m_queue;
    bool m_consuming = false;  // the thread holds a piece taken off the queue
    bool m_stopping = false;
    std::thread m_thread;
};
