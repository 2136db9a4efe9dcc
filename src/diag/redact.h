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
// - a token that begins with one of the two prefixes (case-sensitive) keeps
//   the prefix and the first four characters of its body (ASCII letters,
//   digits, '-', '_' and '.'; all of it when shorter), followed by
//   kTokenMarker;
// - the value of every key that ends in "token", in any case, becomes
//   "[redacted]": after "token=" (blanks allowed around the "="), and after
//   a quoted member name such as "token": or 'device_token' = (also with
//   the quotes escaped, \"token\":, as JSON text inside a JSON string
//   reads). A quoted value is masked between its quotes; any other value
//   runs up to the
//   first tab, line feed, carriage return, space, '"', '&' or '\'' (for a
//   quoted member name also ',', '}' or ']'); an empty value has
//   "[redacted]" inserted; a value that already reads "[redacted]" stays.
// Not idempotent: masking twice adds a second marker after each prefixed
// token. Linear in the length of the text. Pure; any thread.
std::string redact_secrets(std::string_view text);

}  // namespace cv::diag
