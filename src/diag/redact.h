// Masking of relay tokens before a text is kept anywhere.
#pragma once

#include <string>
#include <string_view>

namespace cv::diag {

// Relay token prefixes: enrollment tokens, then device tokens.
inline constexpr std::string_view kEnrollmentTokenPrefix = "cv_enr_";
inline constexpr std::string_view kDeviceTokenPrefix = "cv_dev_";

// The marker that follows the kept start of a prefixed token.
inline constexpr std::string_view kTokenMarker = "\u2026[redacted]";
// What every "token=" value becomes.
inline constexpr std::string_view kRedacted = "[redacted]";

// The masked copy of `text`:
// - a token that begins with one of the two prefixes keeps the prefix and
//   the first four characters of its body (ASCII letters, digits, '-' and
//   '_'; all of it when shorter), followed by kTokenMarker;
// - every value after "token=" (case-sensitive, also at the end of a longer
//   key) up to the first tab, line feed, carriage return, space, '"', '&' or
//   '\'' becomes "[redacted]"; a value that already reads "[redacted]" stays.
// Not idempotent: masking twice adds a second marker after each prefixed
// token. Pure; any thread.
std::string redact_secrets(std::string_view text);

}  // namespace cv::diag
