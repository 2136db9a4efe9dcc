#include "config/url_pattern.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <cstdint>
#include <optional>

namespace cv::config {
namespace {

std::string_view default_port(std::string_view scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "";
}

// The port as the URL standard serialises it: empty for none or the
// scheme's default, else the number without leading zeros. Empty optional
// for a port that is not a number in range.
std::optional<std::string> canonical_port(const boost::urls::url& u, std::string_view scheme) {
  std::string_view authority = u.encoded_authority();
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    authority.remove_prefix(close + 1);
  }
  auto colon = authority.find(':');
  if (colon == std::string_view::npos) return std::string();
  std::string_view text = authority.substr(colon + 1);
  if (text.empty()) return std::string();
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  std::string number = std::to_string(value);
  if (number == default_port(scheme)) return std::string();
  return number;
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view source) {
  UrlPatternParts parts = parse_url_pattern(source);
  if (!parts.ok) {
    return make_error("unsupported URL pattern \"" + std::string(source) + "\": " + std::string(parts.error));
  }
  UrlPattern p;
  p.source_ = std::string(source);
  p.scheme_ = std::string(parts.scheme);
  p.hostname_ = std::string(parts.hostname);
  p.port_ = std::string(parts.port);
  if (!p.port_.empty() && p.port_ != "*" && p.port_ == default_port(p.scheme_)) p.port_.clear();
  return p;
}

bool UrlPattern::matches(std::string_view url) const {
  // Every supported pattern admits any path, query and fragment, so only the
  // scheme and authority are parsed. A page address as the web engine
  // serialises it keeps characters there that RFC 3986 refuses ("|", "^",
  // "{", a "%" without two hex digits); parsing them would cost the page its
  // whole grant. "/", "?" and "#" are percent-encoded inside user info, so
  // the first of them after "://" ends the authority for both grammars.
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url = url.substr(0, url.find_first_of("/?#", scheme_end + 3));
  }
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  boost::urls::url u(*parsed);
  u.normalize();
  if (u.scheme() != scheme_) return false;
  if (!u.has_authority()) return false;
  // After an authority the path is empty or begins with "/"; Boost.URL 1.81
  // accepts "host:12ab/" as port 12 and path "ab/".
  if (!u.encoded_path().empty() && !u.encoded_path().starts_with("/")) return false;
  if (u.host_type() != boost::urls::host_type::name && u.host_type() != boost::urls::host_type::ipv4) return false;
  std::string_view host = u.encoded_host();
  // A host still holding a percent sign after normalisation carries bytes
  // that are not valid in a host name; it names no page of ours.
  if (host.empty() || host.find('%') != std::string_view::npos) return false;
  if (host != hostname_) return false;
  if (port_ == "*") return canonical_port(u, scheme_).has_value();
  auto port = canonical_port(u, scheme_);
  return port && *port == port_;
}

Result<LabelGlob> LabelGlob::compile(std::string_view glob) {
  if (!is_exact_label_glob(glob)) {
    return make_error("unsupported label glob \"" + std::string(glob) + "\": only exact labels are supported");
  }
  LabelGlob g;
  g.label_ = std::string(glob);
  return g;
}

}  // namespace cv::config
