#include "common/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cv {
namespace {

// strerror_r comes in two shapes; these overloads take whichever the C
// library declares.
[[maybe_unused]] const char* strerror_result(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* strerror_result(const char* msg, const char*) { return msg; }

}  // namespace

std::string os_error_text(int code) {
  char buf[256] = {};
  const char* msg = strerror_result(strerror_r(code, buf, sizeof buf), buf);
  std::string text = (msg != nullptr && *msg != '\0') ? msg : "Unknown error " + std::to_string(code);
  return text + " (os error " + std::to_string(code) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

std::string exit_status_text(std::uint32_t status) {
  if ((status & 0x80000000u) != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", status);
    return std::string("exit code: 0x") + buf;
  }
  return "exit code: " + std::to_string(status);
}

}  // namespace cv
