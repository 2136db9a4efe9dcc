// Files of the data folder that only their owner may read: read without
// following a link, written whole through a temporary sibling.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

// The whole content of the regular file at `path`. A symbolic link in the
// last component, anything but a regular file, or a file larger than
// `max_bytes` is an error, as is every read failure.
Result<std::string> read_file_no_follow(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces the file at `path` with `content`, readable and writable by the
// owner only (0600): the bytes go to a new sibling that is then renamed over
// the old file, so a failed or interrupted write never leaves half a file,
// and a link planted at `path` is replaced, never followed. The folder must
// exist.
Status write_owner_only_file(const std::filesystem::path& path, std::string_view content);

}  // namespace cv::platform
