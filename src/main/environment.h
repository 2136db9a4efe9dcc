// Which dashboard the window shows: the program keeps no environment setting
// of its own; the page in the main window decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "main/origin.h"

namespace cv::shell {

// The origin of the page the main window shows now, or `fallback` (the
// production dashboard's origin) when there is no window, its URL cannot be
// read or it is no http(s) page. Blocks until the main thread answers when
// called elsewhere.
std::string dashboard_origin(const fw::AppHandle& app, std::string_view fallback);

}  // namespace cv::shell
