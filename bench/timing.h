#pragma once
// Clocks for the benchmarks: wall time since a point, and the CPU time of
// the calling thread (on a machine shared with other work, wall time says
// more about the others than about what is measured).

#include <chrono>
#include <ctime>

namespace pagiro::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace pagiro::bench
