#include "platform/socket.h"

#include <cerrno>

#include "common/error_text.h"

namespace cv::platform {

std::string SocketAddress::to_string() const { return ip.to_string() + ":" + std::to_string(port); }

NetError NetError::from_errno(int code) {
  NetError e;
  e.os_code = code;
  e.message = os_error_text(code);
  switch (code) {
    case ETIMEDOUT:
      e.kind = NetErrorKind::kTimedOut;
      break;
    case ECONNREFUSED:
      e.kind = NetErrorKind::kRefused;
      break;
    case ENETUNREACH:
    case EHOSTUNREACH:
      e.kind = NetErrorKind::kUnreachable;
      break;
    case EPERM:
    case EACCES:
      e.kind = NetErrorKind::kPermission;
      break;
    default:
      e.kind = NetErrorKind::kOther;
      break;
  }
  return e;
}

NetError NetError::timed_out() {
  NetError e;
  e.kind = NetErrorKind::kTimedOut;
  e.message = "timed out";
  return e;
}

NetError NetError::other(std::string message) {
  NetError e;
  e.kind = NetErrorKind::kOther;
  e.message = std::move(message);
  return e;
}

}  // namespace cv::platform
