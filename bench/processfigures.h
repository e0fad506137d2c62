#pragma once

// What the bench tools tell of the process they run in, read from the system's own count.

#include <sys/resource.h>

namespace quillon::bench {

// The most resident memory the process has held so far, in MB.
inline double peakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The processor time the process has taken so far, on all its threads, user and system.
inline double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace quillon::bench
