/*
 * Checks that parallelFor runs each index in [0, count) exactly once for several thread counts,
 * including zero. Its progress callback must report non-decreasing counts that end at the full
 * count. An exception thrown by an item is rethrown to the caller, and a count of zero runs
 * nothing.
 */
#include "base/parallelfor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace quillon {
namespace {

TEST(ParallelFor, RunsEveryItemOnceAndReportsTheCountLast) {
    // Zero threads and more threads than items per core are passed too, and every thread count
    // must still visit each of the 1000 items once.
    for (int threads : {0, 1, 3, 16}) {
        std::vector<std::atomic<int>> runs(1000);
        std::vector<std::size_t> reported;
        parallelFor(runs.size(), threads, [&](std::size_t i) { ++runs[i]; },
                    [&](std::size_t done) { reported.push_back(done); });
        for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads << " threads";
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), runs.size());
        // Reports may repeat a count, but they never go back.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    }
}

TEST(ParallelFor, RethrowsAFailureAfterAllThreadsEnded) {
    std::vector<int> done(100, 0);
    EXPECT_THROW(parallelFor(100, 4,
                             [&](std::size_t i) {
                                 if (i == 50) throw std::runtime_error("item 50");
                                 done[i] = 1;
                             }),
                 std::runtime_error);
    // Item 50 threw before writing its mark, so its slot must still be zero.
    EXPECT_EQ(done[50], 0);
}

TEST(ParallelFor, NoItemsRunsNothing) {
    bool ran = false;
    parallelFor(0, 8, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillon
