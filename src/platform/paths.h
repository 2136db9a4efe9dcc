// Where the program keeps its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cv::platform {

// The user's profile folder: $HOME, else the password database's home
// folder. Nothing when neither gives an absolute path.
std::optional<std::filesystem::path> profile_dir();

// `.corvantis` under the profile folder. Nothing without a profile folder:
// then the program's files are neither read nor written. The same when
// something else stands in its place (a symbolic link, a file, a folder of
// another user): the program then keeps nothing, as without a profile
// folder, never writing through the link, and says so once on stderr.
std::optional<std::filesystem::path> data_dir();

// data_dir(), made owner-only when missing, for a first write. Nothing as
// for data_dir() or when it cannot be made.
std::optional<std::filesystem::path> make_data_dir();

// Why data_dir() refuses the folder that stands there; nothing when it
// gives the folder or when there is no profile folder at all.
std::optional<std::string> data_dir_refusal();

// Points profile_dir() at `dir` (or at no folder, for nullopt) while the
// object lives. For tests; not thread-safe against concurrent construction.
class ScopedProfileOverride {
 public:
  explicit ScopedProfileOverride(std::optional<std::filesystem::path> dir);
  ~ScopedProfileOverride();
  ScopedProfileOverride(const ScopedProfileOverride&) = delete;
  ScopedProfileOverride& operator=(const ScopedProfileOverride&) = delete;

 private:
  bool had_previous_;
  std::optional<std::filesystem::path> previous_;
};

// COMPUTERNAME when set, else the host name; nothing when neither is known.
// The value is returned as the bytes the system holds (may be invalid UTF-8).
std::optional<std::string> computer_name();

// The name under which this computer presents itself to the service:
// computer_name() trimmed of white space at both ends; "Windows Durudadaz"
// when that is unknown, not valid UTF-8 or empty after trimming.
inline constexpr std::string_view kFallbackDeviceName = "Windows Durudadaz";
std::string local_device_name();

}  // namespace cv::platform
