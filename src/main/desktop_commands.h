// The page commands of the desktop preferences and the tray summary:
// get_desktop_prefs, set_hide_dock_icon, set_launch_at_login and
// update_tray_summary. All four run on the main thread.
#pragma once

#include <memory>

#include "main/ipc.h"
#include "main/shell_state.h"

namespace cv::shell {

void register_desktop_commands(CommandTable& table, std::shared_ptr<const ShellServices> services);

}  // namespace cv::shell
