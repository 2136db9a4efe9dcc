#include "main/origin.h"

#include <boost/url/parse.hpp>

#include <algorithm>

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The host with its %XX escapes decoded; nothing for a broken escape.
std::optional<std::string> percent_decoded(std::string_view host) {
  std::string out;
  out.reserve(host.size());
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') {
      out.push_back(host[i]);
      continue;
    }
    if (i + 2 >= host.size() || hex_value(host[i + 1]) < 0 || hex_value(host[i + 2]) < 0) return std::nullopt;
    out.push_back(static_cast<char>(hex_value(host[i + 1]) * 16 + hex_value(host[i + 2])));
    i += 2;
  }
  return out;
}

// The scheme and authority of a URL, its host in ASCII form. Only they make
// the origin, and a browser's URL parser escapes what the URI grammar
// refuses in the rest (non-ASCII text in a path or query). An
// internationalised (or percent-encoded) domain is put into its ASCII form,
// as that parser does. Nothing when the host cannot be mapped.
std::optional<std::string> scheme_and_authority(std::string text) {
  const auto sep = text.find("://");
  if (sep == std::string::npos) return text;
  const auto start = sep + 3;
  const auto end = std::min(text.find_first_of("/?#\\", start), text.size());
  text.resize(end);
  const auto at = text.rfind('@', end == 0 ? 0 : end - 1);
  const auto host_start = (at != std::string::npos && at >= start) ? at + 1 : start;
  if (host_start < end && text[host_start] == '[') return text;
  const auto host_end = std::min(text.find(':', host_start), end);
  const auto host = std::string_view(text).substr(host_start, host_end - host_start);
  const bool plain =
      std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '%'; });
  if (plain) return text;
  auto decoded = percent_decoded(host);
  if (!decoded) return std::nullopt;
  auto ascii = domain_to_ascii(*decoded);
  if (!ascii) return std::nullopt;
  text.replace(host_start, host_end - host_start, *ascii);
  return text;
}

}  // namespace

std::optional<std::string> http_origin(std::string_view url) {
  // The parsed view points into `text`, which must outlive it.
  const auto mapped = scheme_and_authority(trim_ws(url));
  if (!mapped) return std::nullopt;
  const std::string& text = *mapped;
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
