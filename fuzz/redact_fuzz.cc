// Redaction and the activity log's message form, checked on their output:
// no prefixed token shows more than its visible start, no token value is
// left in clear, no control character survives.
#include "common/text.h"
#include "diag/activity_log.h"
#include "diag/redact.h"
#include "fuzz_input.h"

namespace {

using cv::diag::kRedacted;

bool body_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

std::size_t quote_length(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  if (s[at] == '"' || s[at] == '\'') return 1;
  return (s[at] == '\\' && at + 1 < s.size() && s[at + 1] == '"') ? 2 : 0;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void check_prefixed_tokens(std::string_view out, std::string_view prefix) {
  for (std::size_t at = out.find(prefix); at != std::string_view::npos; at = out.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < out.size() && body_char(out[end])) ++end;
    CV_FUZZ_CHECK(end - at - prefix.size() <= 4);
    CV_FUZZ_CHECK(out.substr(end, cv::diag::kTokenMarker.size()) == cv::diag::kTokenMarker);
  }
}

// After every key that ends in "token" and its separator, the value (inside
// its quote when quoted) reads "[redacted]".
void check_token_values(std::string_view out) {
  for (std::size_t i = 0; i + 5 <= out.size(); ++i) {
    bool key = true;
    for (std::size_t k = 0; k < 5 && key; ++k) key = lower(out[i + k]) == "token"[k];
    if (!key) continue;
    std::size_t j = i + 5;
    const std::size_t key_quote = quote_length(out, j);
    const bool quoted = key_quote > 0;
    j += key_quote;
    while (j < out.size() && (out[j] == ' ' || out[j] == '\t')) ++j;
    if (j >= out.size() || !(out[j] == '=' || (quoted && out[j] == ':'))) continue;
    ++j;
    while (j < out.size() && (out[j] == ' ' || out[j] == '\t')) ++j;
    j += quote_length(out, j);
    CV_FUZZ_CHECK(out.substr(j, kRedacted.size()) == kRedacted);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  const std::string out = cv::diag::redact_secrets(text);
  check_prefixed_tokens(out, cv::diag::kEnrollmentTokenPrefix);
  check_prefixed_tokens(out, cv::diag::kDeviceTokenPrefix);
  check_token_values(out);

  const std::string msg = cv::diag::log_message_text(text);
  for (char c : msg) CV_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  CV_FUZZ_CHECK(msg.find("\u2028") == std::string::npos && msg.find("\u2029") == std::string::npos);
  return 0;
}
