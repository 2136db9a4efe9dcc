// The page's commands for the desktop itself, each one job on the blocking
// pool: get_durudadaz_info, get_permissions_status, the three permission
// requests, send_desktop_notification, open_privacy_settings,
// open_external_url, get_durudadaz_diagnostics and clear_durudadaz_logs.
#pragma once

#include <memory>

#include "main/ipc.h"
#include "main/shell_state.h"

namespace cv::shell {

void register_info_commands(CommandTable& table, std::shared_ptr<const ShellServices> services);

}  // namespace cv::shell
