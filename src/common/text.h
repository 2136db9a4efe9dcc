// Text helpers. Every text in the program is UTF-8; bytes from outside
// (tool output, network replies, files) go through utf8_lossy or
// is_valid_utf8 before they are treated as text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

// Removes the Unicode White_Space characters from both ends; interior white
// space stays. Invalid UTF-8 is left as it is (only valid sequences are
// inspected at the ends).
std::string trim_ws(std::string_view text);

// True when `c` (a code point) has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Full Unicode lower-casing (ICU, root locale): "İ" becomes "i̇", "ß" stays.
std::string to_lower_full(std::string_view text);

// Lower-cases ASCII letters only; every other byte is kept.
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

// Number of code points of UTF-8 text; each invalid sequence counts as one,
// as it would after utf8_lossy.
std::size_t count_code_points(std::string_view text);

// The first `n` code points of `text` (all of it when shorter), counted as
// count_code_points does; a cut never splits a valid sequence.
std::string take_code_points(std::string_view text, std::size_t n);

bool is_valid_utf8(std::string_view bytes);

// The text with every control character written as an escape, so that it
// stays on one line wherever it is shown: "\n", "\r" and "\t"; "\x1b" for
// the other C0 controls and DEL; "\u0085" for the C1 controls and the line
// and paragraph separators U+2028 and U+2029. Everything else, invalid UTF-8
// and the backslash included, is kept as it is.
std::string escape_controls(std::string_view text);

// Decodes bytes as UTF-8, replacing each invalid sequence (its longest
// well-formed start, or one byte) by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A domain name in its ASCII form by the WHATWG URL rules (UTS 46
// processing, non-transitional, with the bidi and ContextJ checks and no
// STD3 rules): "Bücher.Example" gives "xn--bcher-kva.example". Nothing for a
// name that fails the mapping or is empty after it.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Each byte as two lower-case hexadecimal digits: "\x01\xab" gives "01ab".
std::string hex_lower(std::string_view bytes);

// Case-insensitive ASCII comparisons.
bool iequals_ascii(std::string_view a, std::string_view b);
bool icontains_ascii(std::string_view haystack, std::string_view needle);

}  // namespace cv
