#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Time measurement of searches and tools, and the time texts of reports.
namespace Timer {

// A monotonic clock: search times and tool timings never jump with the wall clock.
using Clock = std::chrono::steady_clock;

// Whole milliseconds since start.
inline uint64_t elapsedMs(Clock::time_point start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Whole microseconds since start (short intervals of the search's diagnostics).
inline uint64_t elapsedUs(Clock::time_point start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Milliseconds as hh:mm:ss.mmm (hours widen past 99).
std::string timeToString(unsigned long long ms);

}  // namespace Timer
