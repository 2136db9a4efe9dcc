#include "common/json.h"

#include <exception>
#include <vector>

namespace cv {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string parse_error_text(const std::exception& e) {
  // "[json.exception.parse_error.101] parse error at line 1, ..." without
  // the library's tag.
  std::string what = e.what();
  if (!what.empty() && what.front() == '[') {
    const auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

// Builds the document from the reader's events, refusing a nesting deeper
// than kMaxJsonDepth and, when asked, a key named twice in one object. Each
// event does constant work (a key lookup is logarithmic in the object's
// size), so a read is linear in the text; the library's callback reader
// rescans a container after every member and is quadratic.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(bool refuse_duplicates) : refuse_duplicates_(refuse_duplicates) {}

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Json& object = *open_.back();
    if (refuse_duplicates_ && object.contains(k)) {
      error_ = "parse error: duplicate key " + json_quote(k);
      return false;
    }
    // A repeated key in the lenient form: the last value wins.
    slot_ = &object[std::move(k)];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = parse_error_text(e);
    return false;
  }

 private:
  // Where the next value goes: the pending member, the end of the open
  // array, or the root.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  // A value, container or not, inside more than kMaxJsonDepth containers.
  bool too_deep() {
    if (open_.size() <= static_cast<std::size_t>(kMaxJsonDepth)) return false;
    error_ = "parse error: nesting deeper than " + std::to_string(kMaxJsonDepth);
    return true;
  }

  bool put(Json value) {
    if (too_deep()) return false;
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (too_deep()) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool refuse_duplicates_;
  Json root_;
  // The containers from the root down to the innermost open one. A pointer
  // stays valid: only the innermost container grows while it is open.
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  std::string error_;
};

Result<Json> parse_with(std::string_view text, bool refuse_duplicates) {
  if (text.substr(0, kBom.size()) == kBom) {
    return make_error("parse error: byte-order mark before the JSON value");
  }
  DocumentBuilder builder(refuse_duplicates);
  try {
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) return make_error(builder.error().empty() ? std::string("parse error") : builder.error());
  } catch (const std::exception& e) {
    return make_error(parse_error_text(e));
  }
  return builder.take();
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
