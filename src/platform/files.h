// Files in the profile folder, read and written without following links.
//
// Anything there may have been replaced by a link, a folder, a FIFO or a
// device by someone else. These operations never follow a link in the last
// path component, never wait on a FIFO or a device, and touch only regular
// files; the folder above is taken as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

// The whole content of the regular file at `path`, read without blocking and
// up to `max_bytes`. Nothing when no file is there; an error, which says why,
// for a link, a folder, a FIFO, a device, a file larger than `max_bytes` and
// any failure to read.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces the file at `path` with `content`: the bytes go to a fresh
// temporary file beside it (a random name, created exclusively and
// owner-only), which is then renamed over `path`. A link at `path` is
// replaced, never written through; a reader sees the old file or the new
// one, never half of either. The folder must exist. On failure nothing is
// left behind and the old file stays.
Status replace_file(const std::filesystem::path& path, std::string_view content);

// A regular file open for appending, closed when destroyed. Every write goes
// to the end of the file. Not thread-safe; one owner at a time.
class AppendFile {
 public:
  // Opens `path`, creating it owner-only when missing. An error for a link,
  // a folder, a FIFO, a device, or when it cannot be opened.
  static Result<AppendFile> open(const std::filesystem::path& path);

  AppendFile(AppendFile&&) noexcept;
  AppendFile& operator=(AppendFile&&) noexcept;
  ~AppendFile();

  Result<std::uintmax_t> size() const;
  // Empties the file; the next append writes its first bytes.
  Status truncate();
  // Writes all of `data` at the end of the file.
  Status append(std::string_view data);

 private:
  struct Handle;
  explicit AppendFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace cv::platform
