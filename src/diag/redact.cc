#include "diag/redact.h"

#include <algorithm>

namespace cv::diag {
namespace {

constexpr std::string_view kTokenKey = "token=";
constexpr std::size_t kKeptBodyChars = 4;
constexpr std::string_view kValueEnd = "\t\n\r \"&'";

bool is_token_body_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void mask_prefixed_tokens(std::string& s, std::string_view prefix) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find(prefix, from);
    if (at == std::string::npos) return;
    const std::size_t body_start = at + prefix.size();
    std::size_t body_end = body_start;
    while (body_end < s.size() && is_token_body_char(s[body_end])) ++body_end;
    const std::size_t kept = std::min(kKeptBodyChars, body_end - body_start);
    std::string replacement(prefix);
    replacement.append(s, body_start, kept);
    replacement.append(kTokenMarker);
    s.replace(at, body_end - at, replacement);
    from = at + replacement.size();
  }
}

void mask_token_values(std::string& s) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find(kTokenKey, from);
    if (at == std::string::npos) return;
    const std::size_t value_start = at + kTokenKey.size();
    if (s.compare(value_start, kRedacted.size(), kRedacted) != 0) {
      std::size_t value_end = s.find_first_of(kValueEnd, value_start);
      if (value_end == std::string::npos) value_end = s.size();
      s.replace(value_start, value_end - value_start, kRedacted);
    }
    from = value_start + kRedacted.size();
  }
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string s(text);
  mask_prefixed_tokens(s, kEnrollmentTokenPrefix);
  mask_prefixed_tokens(s, kDeviceTokenPrefix);
  mask_token_values(s);
  return s;
}

}  // namespace cv::diag
