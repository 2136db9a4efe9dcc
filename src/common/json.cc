#include "common/json.h"

#include <exception>
#include <set>
#include <vector>

namespace cv {
namespace {

// Deeper documents are refused: the writers recurse, and nothing we read or
// receive nests anywhere near this.
constexpr int kMaxJsonDepth = 256;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Thrown from the parser callback to stop at the first fault; caught below.
struct RefusedDocument : std::exception {
  explicit RefusedDocument(std::string m) : message(std::move(m)) {}
  std::string message;
};

std::string parse_error_text(const Json::exception& e) {
  // "[json.exception.parse_error.101] parse error at line 1, ..." without
  // the library's tag.
  std::string what = e.what();
  if (!what.empty() && what.front() == '[') {
    const auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

Result<Json> parse_with(std::string_view text, bool refuse_duplicates) {
  if (text.substr(0, kBom.size()) == kBom) {
    return make_error("parse error: byte-order mark before the JSON value");
  }
  std::vector<std::set<std::string>> keys;  // one set per open object
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
    if (depth > kMaxJsonDepth) {
      throw RefusedDocument("parse error: nesting deeper than " + std::to_string(kMaxJsonDepth));
    }
    if (!refuse_duplicates) return true;
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          throw RefusedDocument("parse error: duplicate key " + json_quote(parsed.get<std::string>()));
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                       /*ignore_comments=*/false);
  } catch (const RefusedDocument& e) {
    return make_error(e.message);
  } catch (const Json::exception& e) {
    return make_error(parse_error_text(e));
  }
}

}  // namespace

std::string json_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string json_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string json_quote(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_strict(std::string_view text) { return parse_with(text, true); }

Result<Json> parse_lenient(std::string_view text) { return parse_with(text, false); }

void OrderedJsonObject::key(std::string_view k) {
  if (!first_) body_ += ',';
  first_ = false;
  body_ += json_quote(k);
  body_ += ':';
}

OrderedJsonObject& OrderedJsonObject::add_text(std::string_view k, std::string_view value) {
  key(k);
  body_ += json_quote(value);
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_bool(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_int(std::string_view k, std::int64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_uint(std::string_view k, std::uint64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_null(std::string_view k) {
  key(k);
  body_ += "null";
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_json(std::string_view k, const Json& value) {
  key(k);
  body_ += json_compact(value);
  return *this;
}

OrderedJsonObject& OrderedJsonObject::add_raw(std::string_view k, std::string_view json_text) {
  key(k);
  body_ += json_text;
  return *this;
}

}  // namespace cv
