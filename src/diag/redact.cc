#include "diag/redact.h"

#include <algorithm>

namespace cv::diag {
namespace {

constexpr std::string_view kTokenKey = "token";
constexpr std::size_t kKeptBodyChars = 4;
// Where an unquoted value ends; a JSON member's value also ends at the
// punctuation that closes it.
constexpr std::string_view kValueEnd = "\t\n\r \"&'";
constexpr std::string_view kJsonValueEnd = "\t\n\r \"&',}]";

bool is_token_body_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_token_key_at(std::string_view s, std::size_t at) {
  if (s.size() - at < kTokenKey.size()) return false;
  for (std::size_t i = 0; i < kTokenKey.size(); ++i) {
    if (lower_ascii(s[at + i]) != kTokenKey[i]) return false;
  }
  return true;
}

// Copies `s` with every token after `prefix` cut to its visible start and
// the marker. The output is built in one pass.
std::string mask_prefixed_tokens(std::string_view s, std::string_view prefix) {
  std::string out;
  out.reserve(s.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find(prefix, from);
    if (at == std::string_view::npos) break;
    const std::size_t body_start = at + prefix.size();
    std::size_t body_end = body_start;
    while (body_end < s.size() && is_token_body_char(s[body_end])) ++body_end;
    const std::size_t kept = std::min(kKeptBodyChars, body_end - body_start);
    out.append(s, from, body_start - from);
    out.append(s, body_start, kept);
    out.append(kTokenMarker);
    from = body_end;
  }
  out.append(s, from);
  return out;
}

// A value that follows a token key.
struct Value {
  std::size_t start;   // first character of the value proper (inside quotes)
  std::size_t end;     // one past its last character
  std::size_t resume;  // where the search for the next key goes on
};

// The length of the quotation mark at `at`: 1 for '"' or '\'', 2 for '\"'
// (a quote inside a JSON string, as JSON text embedded in JSON reads), 0 for
// anything else.
std::size_t quote_at(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  if (s[at] == '"' || s[at] == '\'') return 1;
  if (s[at] == '\\' && at + 1 < s.size() && s[at + 1] == '"') return 2;
  return 0;
}

// The value after the key's separator: a quoted text up to its closing quote
// (inside '"' or '\'', a backslash keeps the next character inside, as JSON
// writes it; an unclosed quote runs to the end), else the run up to the
// first stop character.
Value read_value(std::string_view s, std::size_t at, bool json_member) {
  if (const std::size_t q = quote_at(s, at); q > 0) {
    const std::size_t start = at + q;
    std::size_t end = start;
    if (q == 2) {
      end = std::min(s.find("\\\"", start), s.size());
    } else {
      while (end < s.size() && s[end] != s[at]) end += (s[end] == '\\' && end + 1 < s.size()) ? 2 : 1;
      end = std::min(end, s.size());
    }
    return {start, end, std::min(end + q, s.size())};
  }
  std::size_t end = s.find_first_of(json_member ? kJsonValueEnd : kValueEnd, at);
  if (end == std::string_view::npos) end = s.size();
  return {at, end, end};
}

// Copies `s` with the value of every key ending in "token" (any case; also
// the end of a longer key) replaced by kRedacted. A key is followed by "="
// or, written as a quoted member name ("token", 'token' or \"token\"), by
// ":" or "=";
// blanks may stand on either side of the separator. A value that already
// reads kRedacted is kept. The output is built in one pass.
std::string mask_token_values(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (lower_ascii(s[i]) != kTokenKey.front() || !is_token_key_at(s, i)) {
      ++i;
      continue;
    }
    std::size_t j = i + kTokenKey.size();
    const std::size_t key_quote = quote_at(s, j);
    const bool quoted_key = key_quote > 0;
    j += key_quote;
    while (j < s.size() && is_blank(s[j])) ++j;
    if (j >= s.size() || !(s[j] == '=' || (quoted_key && s[j] == ':'))) {
      ++i;
      continue;
    }
    ++j;
    while (j < s.size() && is_blank(s[j])) ++j;
    const Value value = read_value(s, j, quoted_key);
    if (s.substr(value.start, kRedacted.size()) == kRedacted) {
      // Kept as it is; whatever follows the marker is searched again.
      i = value.start + kRedacted.size();
      continue;
    }
    out.append(s, copied, value.start - copied);
    out.append(kRedacted);
    copied = value.end;
    i = value.resume;
  }
  out.append(s, copied);
  return out;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string s = mask_prefixed_tokens(text, kEnrollmentTokenPrefix);
  s = mask_prefixed_tokens(s, kDeviceTokenPrefix);
  return mask_token_values(s);
}

}  // namespace cv::diag
