// Ending the program from the terminal or the session: SIGINT and SIGTERM.
#pragma once

#include <functional>

#include "common/result.h"

namespace cv::platform {

// From now on SIGINT and SIGTERM no longer end the process; each one calls
// `on_signal` on a watcher thread of its own (never inside the signal
// handler). Call once, before the event loop runs. Error: the system's text
// when the watcher cannot be set up.
Status on_termination_signal(std::function<void()> on_signal);

}  // namespace cv::platform
