// JSON conventions.
//
// - `Json` is nlohmann::json, whose objects keep their keys in ascending
//   byte order: generic replies, event payloads and messages go out sorted.
// - Records that keep their declaration order are written by hand with
//   json_quote() for every text.
// - What we send is compact; files we write are pretty with a two-space
//   indent and no trailing newline.
// - parse_strict() reads our own files: no byte-order mark, no duplicate
//   keys, nothing but white space after the value.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "common/result.h"

namespace cv {

using Json = nlohmann::json;

// Compact form: no white space; strings escaped with \" \\ \b \f \n \r \t and
// \u00xx (lower-case hex) for the other controls below 0x20; everything else,
// non-ASCII included, as UTF-8. Invalid UTF-8 in a string becomes U+FFFD.
std::string json_compact(const Json& value);

// File form: two-space indent, no trailing newline.
std::string json_pretty(const Json& value);

// One JSON string literal (with its quotes), escaped as json_compact does.
std::string json_quote(std::string_view text);

// Strict reader for the program's own files and for untrusted input whose
// shape we define. The error says what is wrong and where.
Result<Json> parse_strict(std::string_view text);

// Lenient reader for replies from peers and tools (duplicate keys: last one
// wins; surrounding white space allowed; a byte-order mark refused).
Result<Json> parse_lenient(std::string_view text);

}  // namespace cv
