// What each operating system's file gives the portable part of paths.cc.
// Internal to the platform layer.
#pragma once

#include <filesystem>
#include <optional>

namespace cv::platform::detail {

// The profile folder as the system reports it, ignoring test overrides.
std::optional<std::filesystem::path> os_profile_dir();

}  // namespace cv::platform::detail
