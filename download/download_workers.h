#pragma once
// The engine's download workers: up to a fixed number of long-lived threads that
// take the requests in the order they were made, each one request at a time. A
// worker keeps its thread (with its signal stack) from one request to the next,
// and the engine's connections stay open between them, so a run of many files
// pays for neither per file.
//
// Made, asked and waited for on the window's thread; the workers share with it
// only the queue of requests. A worker still busy when the holder goes is left to
// wind down on its own, touching nothing but that queue and its request's channel.
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "download/download_channel.h"
#include "download/worker_thread.h"

class DownloadWorkers {
public:
    // Window thread.
    explicit DownloadWorkers(size_t maxWorkers);
    ~DownloadWorkers();
    DownloadWorkers(const DownloadWorkers&) = delete;
    DownloadWorkers& operator=(const DownloadWorkers&) = delete;

    // Window thread, non-blocking. Queues request for the next free worker, and
    // makes a worker when none is free and fewer than workersWanted (and the
    // maximum) exist: what the request's server carries at once. False, with
    // nothing queued, when a request for the same URL is queued or still
    // running, or when no worker exists and none can be made.
    bool Start(DownloadThreadParam request, size_t workersWanted);

    // Window thread, non-blocking. The requests queued are dropped and those
    // running end at their next check, all without another notification; what
    // their downloads held is released as they end.
    void CancelAll();

    // Any thread, non-blocking: every worker ends as soon as its request has.
    void Stop();

    // Window thread. Waits for each worker for at most bound; true when all ended.
    bool WaitForEnd(std::chrono::milliseconds bound);

    // Window thread, non-blocking: the workers made so far, and whether none has a
    // request queued or running.
    size_t Count() const { return m_threads.size(); }
    bool IsIdle() const;

private:
    struct Queue;
    // A worker thread's life: one request after another until the holder stops.
    static void Serve(const std::shared_ptr<Queue>& queue);

    const size_t m_maxWorkers;
    std::shared_ptr<Queue> m_queue;
    std::vector<std::unique_ptr<WorkerThread>> m_threads;
};
