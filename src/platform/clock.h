// The system's clocks.
#pragma once

#include <chrono>
#include <cstdint>

namespace cv::platform {

// The precise wall clock (may jump, may read before 1970).
std::chrono::system_clock::time_point wall_clock_now();

// The monotonic clock, for durations and uptimes.
std::chrono::steady_clock::time_point monotonic_now();

// Whole milliseconds since the Unix epoch of a wall-clock reading, the
// remainder dropped; 0 for a reading before 1970.
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);

}  // namespace cv::platform
