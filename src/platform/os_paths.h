// What each operating system's file gives the portable part of paths.cc.
// Internal to the platform layer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace cv::platform::detail {

// The profile folder as the system reports it, ignoring test overrides.
std::optional<std::filesystem::path> os_profile_dir();

// Why the program's folder at `dir` must not be used (a link, not a folder,
// another user's); nothing when it is missing or is this user's own folder.
std::optional<std::string> data_folder_refusal(const std::filesystem::path& dir);

// Makes the folder `dir` owner-only (its missing parents as usual) unless
// something is there already.
Status make_owner_only_folder(const std::filesystem::path& dir);

}  // namespace cv::platform::detail
