// Reading a page command's arguments from its payload.
//
// Arguments are looked up by their exact key; members no argument names are
// ignored; texts are handed on exactly as sent. A payload that is JSON but no
// object has every key missing; a raw-byte payload has no readable argument.
// Every failure is the text with which the call is rejected:
//   "invalid args `{key}` for command `{command}`: {reason}"
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace cv::shell {

// One call's payload as the readers see it. `json` is null for a raw-byte
// payload. Both views must outlive the readers' calls.
struct CallArgs {
  std::string_view command;
  const Json* json = nullptr;
};

Result<std::string> required_text(const CallArgs& args, std::string_view key);
// Absent when the key is missing or holds null.
Result<std::optional<std::string>> optional_text(const CallArgs& args, std::string_view key);
Result<bool> required_bool(const CallArgs& args, std::string_view key);

// The required texts `keys` in their order; the first that cannot be read
// rejects the call.
template <std::size_t N>
Result<std::vector<std::string>> required_texts(const CallArgs& args, const std::array<std::string_view, N>& keys) {
  std::vector<std::string> out;
  out.reserve(N);
  for (auto key : keys) {
    auto value = required_text(args, key);
    if (!value) return value.error();
    out.push_back(std::move(*value));
  }
  return out;
}

// How a value of the wrong type is named in the rejection: null,
// boolean `true`, integer `5`, floating point `1.5`, string "a", sequence, map.
std::string describe_unexpected(const Json& value);

}  // namespace cv::shell
