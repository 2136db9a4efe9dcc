// The one lookup of the program's window.
#pragma once

#include <memory>
#include <string_view>

#include "framework/app.h"

namespace cv::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// The window labelled "main" with its page; nullptr before it exists and
// after it was destroyed.
std::shared_ptr<fw::Window> main_window(const fw::AppHandle& app);

}  // namespace cv::shell
