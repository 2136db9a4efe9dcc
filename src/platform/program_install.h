// Putting a new program file in place of the running one.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

// Writes `bytes` as the new program into a fresh private folder beside
// `program` (made for this install only, owner-only; the file created
// exclusively, never through a link), gives it the old file's permissions
// (never set-id bits; the owner may always run it), flushes it to
// disk, and renames it over `program` in one step: a reader sees the old
// file or the new one, never a part. The folder is removed afterwards, and
// on failure nothing of the new file stays. Blocks.
Status replace_program_file(const std::filesystem::path& program, std::string_view bytes);

}  // namespace cv::platform
