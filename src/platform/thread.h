// Threads whose stack size the caller chooses.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and the given
// name (cut to what the system keeps), and waits for it to end. The error
// is the system's text when the thread cannot be created; `body` has then
// not run.
Status run_on_thread_and_join(std::string_view name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace cv::platform
