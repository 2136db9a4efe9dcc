// The running program's own file.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace cv::platform {

// The full path of the running program file, or the system's error text.
// Resolved once, on the first call, and kept: call it at start-up, before an
// update may have replaced the file (the system's link to the running image
// then names a deleted file). Thread-safe.
Result<std::filesystem::path> current_program_path();

}  // namespace cv::platform
