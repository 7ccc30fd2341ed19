#pragma once
// Spreading independent pieces of work over threads.
#include <cstddef>
#include <functional>

// Runs work(i) for every i below count on up to threads threads (at least one),
// each taking the next index as it becomes free. Blocks until all are done. The
// first exception thrown stops the handing out of further indices and is thrown
// again here once every thread has finished.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work);

// The number of threads that keeps every core busy.
unsigned AllCores();
