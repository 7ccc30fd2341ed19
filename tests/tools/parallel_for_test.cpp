/*
 * Checks that the parallel loop calls its function once for each index and hands an exception
 * thrown in a worker back to the caller. Atomic counters record the calls, since several threads
 * may make them.
 */
#include "tools/publish/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelFor, RunsEveryIndexExactlyOnceWhateverTheThreadCount) {
    // Covers no work at all and more threads than indices, such as 64 threads for 5.
    for (unsigned threads : {1u, 2u, 7u, 64u}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
            std::vector<std::atomic<int>> runs(count);
            ParallelFor(count, threads, [&](size_t i) { ++runs[i]; });
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i], 1) << threads << " threads, index " << i << " of " << count;
        }
    }
}

TEST(ParallelFor, PassesTheFirstFailureOnAndStopsHandingOutWork) {
    // One thread makes the stop exact: nothing after the failing index starts.
    std::atomic<size_t> started{0};
    EXPECT_THROW(ParallelFor(100000, 1,
                             [&](size_t i) {
                                 // Counted before the throw, so the failing call is included:
                                 // indices 0 to 3 make 4.
                                 ++started;
                                 if (i == 3) throw std::runtime_error("broken");
                             }),
                 std::runtime_error);
    EXPECT_EQ(started.load(), 4u);
    // With several threads the failure still comes back to the caller.
    EXPECT_THROW(ParallelFor(1000, 4,
                             [](size_t i) {
                                 if (i == 500) throw std::runtime_error("broken");
                             }),
                 std::runtime_error);
}

}  // namespace
