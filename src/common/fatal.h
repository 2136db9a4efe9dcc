// Broken expectations end the process.
#pragma once

#include <string_view>

namespace cv {

// Writes `message` and a line feed to standard error and ends the whole
// process at once with a failure status (abort: no at-exit clean-up runs,
// nothing catches it). For states that must never occur, such as a thread
// that cannot be started or an exception escaping a task.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace cv
