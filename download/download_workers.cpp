#include "download/download_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

struct DownloadWorkers::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<DownloadThreadParam>> waiting;
    // The URLs queued or running: a second request for one of them is refused.
    std::set<std::string> busyUrls;
    size_t running = 0;
    bool stopping = false;
    // Raised by every cancel: a request started under an older value is cancelled.
    // Its own object, so that a request can look at it without holding the queue.
    std::shared_ptr<std::atomic<uint64_t>> generation = std::make_shared<std::atomic<uint64_t>>(0);
};

DownloadWorkers::DownloadWorkers(size_t maxWorkers)
    : m_maxWorkers(maxWorkers), m_queue(std::make_shared<Queue>()) {}

DownloadWorkers::~DownloadWorkers() { Stop(); }

bool DownloadWorkers::Start(DownloadThreadParam request, size_t workersWanted) {
    const std::string url = request.url;
    size_t freeWorkers = 0;
    size_t waiting = 0;
    {
        std::lock_guard lock(m_queue->mutex);
        if (!m_queue->busyUrls.insert(url).second) return false;
        request.cancelled = [current = m_queue->generation, started = m_queue->generation->load()] {
            return current->load() != started;
        };
        m_queue->waiting.push_back(std::make_unique<DownloadThreadParam>(std::move(request)));
        freeWorkers = m_threads.size() - m_queue->running;
        waiting = m_queue->waiting.size();
    }
    m_queue->changed.notify_one();
    if (freeWorkers >= waiting || m_threads.size() >= std::min(workersWanted, m_maxWorkers))
        return true;
    try {
        m_threads.push_back(std::make_unique<WorkerThread>([queue = m_queue] { Serve(queue); }));
        return true;
    } catch (const std::system_error&) {
        // No thread could be made (the system's limit is reached): the request
        // waits for a worker that exists, or fails when there is none.
        if (!m_threads.empty()) return true;
    }
    std::lock_guard lock(m_queue->mutex);
    m_queue->waiting.pop_back();
    m_queue->busyUrls.erase(url);
    return false;
}

void DownloadWorkers::CancelAll() {
    std::lock_guard lock(m_queue->mutex);
    ++*m_queue->generation;
    for (const auto& request : m_queue->waiting) m_queue->busyUrls.erase(request->url);
    m_queue->waiting.clear();
}

void DownloadWorkers::Stop() {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->changed.notify_all();
}

bool DownloadWorkers::WaitForEnd(std::chrono::milliseconds bound) {
    bool allEnded = true;
    for (const auto& thread : m_threads) allEnded = thread->WaitForEnd(bound) && allEnded;
    return allEnded;
}

bool DownloadWorkers::IsIdle() const {
    std::lock_guard lock(m_queue->mutex);
    return m_queue->busyUrls.empty();
}

void DownloadWorkers::Serve(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::unique_ptr<DownloadThreadParam> request;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return queue->stopping || !queue->waiting.empty(); });
            if (queue->stopping) return;
            request = std::move(queue->waiting.front());
            queue->waiting.pop_front();
            ++queue->running;
        }
        const std::string url = request->url;
        DownloadThreadProc(request.release());
        std::lock_guard lock(queue->mutex);
        --queue->running;
        queue->busyUrls.erase(url);
    }
}
