// HTTP GET for the updater: libcurl with the system's trust store and the
// proxy settings of the environment (http_proxy, https_proxy, no_proxy).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

inline constexpr std::chrono::milliseconds kHttpConnectTimeout{15000};
// A transfer that moves fewer than kHttpLowSpeedBytes per second for this
// long is ended: a stalled server cannot hold an update forever.
inline constexpr std::chrono::seconds kHttpLowSpeedTime{30};
inline constexpr long kHttpLowSpeedBytes = 1;
// The longest a whole transfer may take, unless its options say otherwise:
// a server that trickles bytes just fast enough cannot hold one forever.
inline constexpr std::chrono::seconds kHttpTimeLimit{60};
inline constexpr long kHttpMaxRedirects = 5;
inline constexpr std::size_t kHttpDefaultMaxBytes = 1024 * 1024;

struct HttpGetOptions {
  // A body longer than this ends the transfer with an error.
  std::size_t max_bytes = kHttpDefaultMaxBytes;
  // Plain http is refused unless this is set and the URL's host is a
  // loopback address (127.0.0.0/8, [::1] or localhost); https always works.
  bool allow_loopback_http = false;
  // A transfer that has not ended after this fails with a time-out.
  std::chrono::milliseconds time_limit = kHttpTimeLimit;
  // Called once per received piece: its length and the size the server
  // announced (nothing when it announced none).
  std::function<void(std::size_t length, std::optional<std::uint64_t> total)> on_chunk;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The whole body of any status; an error only for a transfer that failed
// (no connection, TLS, time-out, a body over the limit, a refused URL).
// Redirects are followed (at most kHttpMaxRedirects), to https only; the
// body is that of the last answer. Blocks: blocking pool only.
Result<HttpResponse> http_get(std::string_view url, const HttpGetOptions& options);

// True for a URL that http_get may fetch with these options: https, or
// plain http to a loopback host when that is allowed.
bool is_fetchable_url(std::string_view url, bool allow_loopback_http);

}  // namespace cv::platform
