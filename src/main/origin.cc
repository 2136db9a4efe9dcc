#include "main/origin.h"

#include <boost/url/parse.hpp>

#include "common/text.h"

namespace cv::shell {
namespace {
constexpr unsigned kMaxPort = 65535;

std::string_view default_port(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// The port as a decimal without leading zeros; nothing when it is out of range.
std::optional<std::string> normal_port(std::string_view text) {
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > kMaxPort) return std::nullopt;
  }
  return std::to_string(value);
}

}  // namespace

std::optional<std::string> http_origin(std::string_view url) {
  // The parsed view points into `text`, which must outlive it.
  const std::string text = trim_ws(url);
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  auto scheme = to_lower_ascii(parsed->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!parsed->has_authority()) return std::nullopt;
  std::string host = to_lower_ascii(parsed->encoded_host());
  if (host.empty()) return std::nullopt;
  std::string out = scheme + "://" + host;
  if (parsed->has_port() && !parsed->port().empty()) {
    auto port = normal_port(parsed->port());
    if (!port) return std::nullopt;
    if (*port != default_port(scheme)) out += ":" + *port;
  }
  return out;
}

std::string https_origin(std::string_view host) { return "https://" + std::string(host); }

std::string_view origin_host(std::string_view origin) {
  auto sep = origin.find("://");
  return sep == std::string_view::npos ? origin : origin.substr(sep + 3);
}

}  // namespace cv::shell
