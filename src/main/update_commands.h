// The page's update commands: check_native_update asks the feed of the
// dashboard the window shows and keeps a found update in PendingUpdate;
// install_native_update takes it (or checks again), downloads it while
// sending "durudadaz-update-progress", installs it, shuts the relay down and
// restarts the program shortly after answering.
#pragma once

#include <memory>

#include "main/ipc.h"
#include "main/shell_state.h"
#include "runtime/task.h"

namespace cv::shell {

void register_update_commands(CommandTable& table, std::shared_ptr<const ShellServices> services);

// The two bodies, as the commands run them on a worker thread.
rt::Task<Result<Json>> check_native_update(fw::AppHandle app, std::shared_ptr<const ShellServices> services);
rt::Task<Result<Json>> perform_native_update(fw::AppHandle app, std::shared_ptr<const ShellServices> services);

}  // namespace cv::shell
