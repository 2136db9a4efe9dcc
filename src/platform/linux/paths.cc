#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os_paths.h"
#include "platform/paths.h"

namespace cv::platform {
namespace detail {

std::optional<std::filesystem::path> os_profile_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::string> data_folder_refusal(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;  // made by the first write
    return "cannot be examined (" + std::string(std::strerror(errno)) + ")";
  }
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  return std::nullopt;
}

Status make_owner_only_folder(const std::filesystem::path& dir) {
  constexpr mode_t kOwnerOnly = 0700;
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), kOwnerOnly) != 0 && errno != EEXIST) {
    return Error("the data folder " + dir.string() + " cannot be made: " + std::strerror(errno));
  }
  return {};
}

}  // namespace detail

std::optional<std::string> computer_name() {
  if (const char* name = std::getenv("COMPUTERNAME"); name != nullptr) return std::string(name);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::nullopt;
  return std::string(host);
}

}  // namespace cv::platform
