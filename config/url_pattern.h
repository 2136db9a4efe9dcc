// URL patterns for the grant's remote pages: the part of the URL Pattern
// standard's constructor-string form that the grant needs.
//
// Supported: "<scheme>://<hostname>[:<port>][<path>]" where scheme is "http"
// or "https", hostname is a literal lower-case DNS name (letters, digits, "-"
// and "."), port is absent (the scheme's default port only), "*" (any port)
// or a decimal number, and path is absent, "/" or "/*". After parsing the
// three defaults apply: an absent, empty or "/" path becomes "*", and the
// absent query and fragment become "*"; so every supported pattern admits
// any path, query and fragment. Anything else (named groups, regular
// expressions, wildcards in the host, a user name, a literal path) is
// refused, and the configured patterns are checked at compile time with
// `parse_url_pattern`.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::config {

struct UrlPatternParts {
  bool ok = false;
  std::string_view error;     // why the pattern is refused, when !ok
  std::string_view scheme;    // "http" or "https"
  std::string_view hostname;  // lower-case literal
  std::string_view port;      // "" default port only, "*" any, else decimal digits
};

namespace detail {
constexpr bool is_host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
constexpr UrlPatternParts refuse(std::string_view why) {
  UrlPatternParts p;
  p.error = why;
  return p;
}
}  // namespace detail

constexpr UrlPatternParts parse_url_pattern(std::string_view source) {
  UrlPatternParts p;
  std::string_view rest = source;
  if (rest.starts_with("https://")) {
    p.scheme = "https";
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    p.scheme = "http";
    rest.remove_prefix(7);
  } else {
    return detail::refuse("scheme must be http or https");
  }
  std::size_t host_end = 0;
  while (host_end < rest.size() && detail::is_host_char(rest[host_end])) ++host_end;
  p.hostname = rest.substr(0, host_end);
  rest.remove_prefix(host_end);
  if (p.hostname.empty()) return detail::refuse("hostname must be a literal lower-case name");
  if (p.hostname.front() == '.' || p.hostname.back() == '.' || p.hostname.front() == '-') {
    return detail::refuse("hostname must not begin or end with a separator");
  }
  if (rest.starts_with(":")) {
    rest.remove_prefix(1);
    if (rest.starts_with("*")) {
      p.port = rest.substr(0, 1);
      rest.remove_prefix(1);
    } else {
      std::size_t digits = 0;
      unsigned value = 0;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(rest[digits] - '0');
        if (value > 65535) return detail::refuse("port out of range");
        ++digits;
      }
      if (digits == 0) return detail::refuse("port must be \"*\" or a number");
      if (rest[0] == '0' && digits > 1) return detail::refuse("port must not have leading zeros");
      p.port = rest.substr(0, digits);
      rest.remove_prefix(digits);
    }
  }
  if (!(rest.empty() || rest == "/" || rest == "/*")) {
    return detail::refuse("only an empty path, \"/\" or \"/*\" is supported after the host");
  }
  p.ok = true;
  return p;
}

// A compiled remote-page pattern. Matching parses and normalises the URL's
// scheme and authority with Boost.URL (lower-case scheme and host, decoded
// unreserved characters, the scheme's default port treated as no port);
// whatever follows the authority is not looked at. A URL whose scheme and
// authority do not parse as an absolute URL with a host matches nothing.
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view source);

  bool matches(std::string_view url) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::string scheme_;
  std::string hostname_;
  std::string port_;
};

// Exact-label globs over window and web-view labels: a glob without
// wildcards that matches its own text only. Globs with wildcard or
// escape characters are outside this build and refused.
constexpr bool is_exact_label_glob(std::string_view glob) {
  if (glob.empty()) return false;
  for (char c : glob) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\\' || c == '!') return false;
  }
  return true;
}

class LabelGlob {
 public:
  static Result<LabelGlob> compile(std::string_view glob);
  bool matches(std::string_view label) const { return label == label_; }
  const std::string& source() const { return label_; }

 private:
  std::string label_;
};

}  // namespace cv::config
