/*
 * Hands out indices from one shared atomic counter to the calling thread and its helpers, and
 * carries the first exception back to the caller.
 */
#include "tools/publish/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorMutex;
    auto run = [&] {
        // next++ gives each index to a single thread; after a failure, calls already running still
        // finish.
        for (size_t i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!firstError) firstError = std::current_exception();
                failed = true;
            }
        }
    };
    // The calling thread works too.
    const size_t helpers = count == 0 ? 0 : std::min<size_t>(std::max(threads, 1u), count) - 1;
    std::vector<std::jthread> pool;
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    run();
    // Clearing joins the helpers, so firstError can be read without the lock.
    pool.clear();
    if (firstError) std::rethrow_exception(firstError);
}

unsigned AllCores() { return std::max(std::thread::hardware_concurrency(), 1u); }
