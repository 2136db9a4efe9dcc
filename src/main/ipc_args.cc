#include "main/ipc_args.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace cv::shell {
namespace {

constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectBoolean = "a boolean";

std::string invalid_args(const CallArgs& args, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += args.command;
  out += "`: ";
  out += reason;
  return out;
}

std::string missing_key(const CallArgs& args, std::string_view key) {
  std::string reason = "command ";
  reason += args.command;
  reason += " missing required key ";
  reason += key;
  return invalid_args(args, key, reason);
}

std::string bytes_payload(const CallArgs& args, std::string_view key) {
  std::string reason = "command ";
  reason += args.command;
  reason += " expected a value for key ";
  reason += key;
  reason += " but the IPC call used a bytes payload";
  return invalid_args(args, key, reason);
}

std::string invalid_type(const CallArgs& args, std::string_view key, const Json& got, std::string_view expected) {
  std::string reason = "invalid type: ";
  reason += describe_unexpected(got);
  reason += ", expected ";
  reason += expected;
  return invalid_args(args, key, reason);
}

// The shortest decimal that reads back as the same double, never in
// exponent form, with ".0" added to whole numbers.
std::string float_text(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(value);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// A text between quotation marks, with quotes, backslashes and control
// characters escaped.
std::string quoted_text(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    unsigned code = 0;
    if (c < 0x20 || c == 0x7f) {
      code = c;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      code = static_cast<unsigned char>(text[++i]);  // a C1 control
    } else {
      out += static_cast<char>(c);
      continue;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", code);
    out += buf;
  }
  out += '"';
  return out;
}

struct Lookup {
  const Json* value = nullptr;  // null when the key is missing
  std::optional<std::string> error;
};

Lookup find(const CallArgs& args, std::string_view key) {
  if (args.json == nullptr) return {nullptr, bytes_payload(args, key)};
  if (!args.json->is_object()) return {};
  auto it = args.json->find(key);
  if (it == args.json->end()) return {};
  return {&*it, std::nullopt};
}

}  // namespace

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quoted_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

Result<std::string> required_text(const CallArgs& args, std::string_view key) {
  auto found = find(args, key);
  if (found.error) return Error(*found.error);
  if (found.value == nullptr) return Error(missing_key(args, key));
  if (!found.value->is_string()) return Error(invalid_type(args, key, *found.value, kExpectString));
  return found.value->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const CallArgs& args, std::string_view key) {
  auto found = find(args, key);
  if (found.error) return Error(*found.error);
  if (found.value == nullptr || found.value->is_null()) return std::optional<std::string>();
  if (!found.value->is_string()) return Error(invalid_type(args, key, *found.value, kExpectString));
  return std::optional<std::string>(found.value->get<std::string>());
}

Result<bool> required_bool(const CallArgs& args, std::string_view key) {
  auto found = find(args, key);
  if (found.error) return Error(*found.error);
  if (found.value == nullptr) return Error(missing_key(args, key));
  if (!found.value->is_boolean()) return Error(invalid_type(args, key, *found.value, kExpectBoolean));
  return found.value->get<bool>();
}

}  // namespace cv::shell
