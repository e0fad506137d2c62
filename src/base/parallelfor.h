#pragma once

#include <cstddef>
#include <functional>

namespace quillon {

// The number of threads a job uses when the caller leaves it open: one per core, at least one.
[[nodiscard]] int defaultThreadCount();

// Runs work(i) for every i in [0, count) on up to threadCount threads (values below 1 count as
// 1), the calling thread among them, each thread taking the next index from a shared counter.
// Work must write its results by index, so that they never depend on the thread count or the
// timing. onDone (when given) is called on the calling thread only, with non-decreasing numbers
// of finished items, the last call with count.
//
// An exception thrown by work or onDone on any thread stops the items not yet begun; once every
// thread has ended, the first one is rethrown on the calling thread, so a job can turn it into
// its error instead of ending the process. When fewer threads can be started than asked for, the
// ones running do the rest.
void parallelFor(std::size_t count, int threadCount,
                 const std::function<void(std::size_t index)>& work,
                 const std::function<void(std::size_t done)>& onDone = {});

}  // namespace quillon
