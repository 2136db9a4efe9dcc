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

#include <cstdint>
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

// Both readers refuse a document with a value inside more than this many
// arrays or objects ("[[0]]" has its 0 inside two; 257 empty arrays inside
// one another are read, 258 are not): the writers recurse, and nothing we
// read or receive nests anywhere near it. Both are linear in the length of
// the text.
inline constexpr int kMaxJsonDepth = 256;

// Strict reader for the program's own files and for untrusted input whose
// shape we define. The error says what is wrong and where.
Result<Json> parse_strict(std::string_view text);

// Lenient reader for replies from peers and tools (duplicate keys: last one
// wins; surrounding white space allowed; a byte-order mark refused).
Result<Json> parse_lenient(std::string_view text);

// One JSON object whose members come out in the order they are added, for
// records written field by field in declaration order. Texts are escaped as
// json_quote() does; keys are taken as they are given and must be unique.
class OrderedJsonObject {
 public:
  OrderedJsonObject& add_text(std::string_view key, std::string_view value);
  OrderedJsonObject& add_bool(std::string_view key, bool value);
  OrderedJsonObject& add_int(std::string_view key, std::int64_t value);
  OrderedJsonObject& add_uint(std::string_view key, std::uint64_t value);
  OrderedJsonObject& add_null(std::string_view key);
  // Any value, written compact (objects inside with sorted keys).
  OrderedJsonObject& add_json(std::string_view key, const Json& value);
  // A value that is already JSON text (for example another ordered object).
  OrderedJsonObject& add_raw(std::string_view key, std::string_view json_text);

  // The object's text: "{" members "}".
  std::string str() const { return body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_ = "{";
  bool first_ = true;
};

}  // namespace cv
