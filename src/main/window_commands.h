// set_window_theme: the window's frame follows the page's theme.
#pragma once

#include "main/ipc.h"

namespace cv::shell {

inline constexpr std::string_view kNotAWindow = "current webview is not a WebviewWindow";

void register_window_commands(CommandTable& table);

}  // namespace cv::shell
