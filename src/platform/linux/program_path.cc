#include "platform/program_path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "common/error_text.h"

namespace cv::platform {
namespace {

Result<std::filesystem::path> resolve_program_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) return Error(last_os_error_text());
  if (static_cast<std::size_t>(n) >= sizeof buf) return Error(os_error_text(ENAMETOOLONG));
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)));
}

}  // namespace

Result<std::filesystem::path> current_program_path() {
  static const Result<std::filesystem::path> resolved = resolve_program_path();
  return resolved;
}

}  // namespace cv::platform
