#include "platform/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <optional>

namespace cv::platform {
namespace {

struct Transfer {
  const HttpGetOptions* options = nullptr;
  CURL* curl = nullptr;
  std::string body;
  bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body.size() + n > t->options->max_bytes) {
    t->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  if (t->options->on_chunk) {
    curl_off_t announced = -1;
    std::optional<std::uint64_t> total;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0) {
      total = static_cast<std::uint64_t>(announced);
    }
    t->options->on_chunk(n, total);
  }
  return n;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;  // brackets removed
};

// Scheme and host as libcurl itself reads the URL, so that the check and
// the transfer can never disagree about where a URL leads.
std::optional<UrlParts> url_parts(std::string_view url) {
  init_curl_once();
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  const std::string text(url);
  std::optional<UrlParts> out;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string h(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    out = UrlParts{scheme, h};
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(handle);
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.x.y.z written as a dotted quad.
  if (host.substr(0, 4) != "127.") return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

bool is_fetchable_url(std::string_view url, bool allow_loopback_http) {
  if (url.find_first_of(std::string_view("\0\t\n\r ", 5)) != std::string_view::npos) return false;
  const auto parts = url_parts(url);
  if (!parts || parts->host.empty()) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && allow_loopback_http && is_loopback_host(parts->host);
}

Result<HttpResponse> http_get(std::string_view url, const HttpGetOptions& options) {
  if (!is_fetchable_url(url, options.allow_loopback_http)) {
    return Error("refused to fetch " + std::string(url) + ": only https URLs are allowed");
  }
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return Error("cannot start an HTTP transfer");
  Transfer t;
  t.options = &options;
  t.curl = curl;
  char error[CURL_ERROR_SIZE] = {};
  const std::string target(url);
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "http,https" : "https");
  // Release hosts redirect to their storage; a redirect may only lead to
  // https, whatever the first URL was.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kHttpConnectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kHttpLowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kHttpLowSpeedTime.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "corvantis-updater");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // A loopback server is never reached through a proxy.
  const auto parts = url_parts(url);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, parts && is_loopback_host(parts->host) ? "*" : nullptr);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (t.too_large) return Error("the download is larger than " + std::to_string(options.max_bytes) + " bytes");
  if (rc != CURLE_OK) {
    return Error(std::string("download failed: ") + (error[0] != '\0' ? error : curl_easy_strerror(rc)));
  }
  return HttpResponse{status, std::move(t.body)};
}

}  // namespace cv::platform
