/*
 * Runs a numbered batch of work items across helper threads and the calling thread. All threads
 * pull indices from one atomic counter until it passes count or a failure sets the stop flag. The
 * first exception is stored under a mutex and rethrown once every helper has been joined. Progress
 * goes to onDone only from the calling thread.
 */
#include "base/parallelfor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

int defaultThreadCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void parallelFor(std::size_t count, int threadCount,
                 const std::function<void(std::size_t index)>& work,
                 const std::function<void(std::size_t done)>& onDone) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Keeps only the first exception; later ones are dropped, but each still sets the stop flag so
    // other threads take no new index.
    const auto fail = [&] {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        stopped = true;
    };
    // Only the calling thread runs with reporting set, so onDone never runs on a helper. An
    // exception from onDone is caught here like one from work.
    const auto loop = [&](bool reporting) {
        try {
            while (!stopped) {
                const std::size_t index = next.fetch_add(1);
                if (index >= count) return;
                work(index);
                done.fetch_add(1);
                if (reporting && onDone) onDone(done.load());
            }
        } catch (...) {
            fail();
        }
    };

    // The caller counts as one thread, hence the minus one. For threadCount 8 and count 3: min(8,
    // 3) - 1 = 2 helpers. For count 0: min(8, 1) - 1 = 0 helpers.
    const std::size_t helpers = std::min<std::size_t>(std::size_t(std::max(threadCount, 1)),
                                                      std::max<std::size_t>(count, 1)) -
                                1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(loop, false);
    } catch (...) {
        // Too few threads to be had: the ones running and the calling thread do the rest.
    }
    loop(true);
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    // Reached only without a failure. It may repeat the count the loop last reported.
    if (onDone) onDone(count);
}

}  // namespace quillon
