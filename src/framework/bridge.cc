#include "framework/bridge.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "common/base64.h"
#include "common/json.h"

namespace cv::fw {
namespace detail {
extern const char kBridgeJs[];
extern const char kBridgeRelayJs[];
}  // namespace detail

namespace {

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
  return text;
}

std::string quote(std::string_view text) {
  // Escapes everything outside printable ASCII so that the literal is safe
  // in any script context, U+2028/U+2029 included.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<IncomingCall> read_relay_message(std::string_view text, std::string window_label) {
  if (text.size() > kMaxMessageBytes) {
    return make_error("invalid args: the call is larger than " + std::to_string(kMaxMessageBytes) + " bytes");
  }
  // The common reader refuses nesting beyond its limit without recursing.
  auto parsed = parse_lenient(text);
  if (!parsed) return make_error("malformed IPC message: " + parsed.message());
  Json& msg = *parsed;
  if (!msg.is_object()) return make_error("malformed IPC message: not an object");
  auto text_member = [&](const char* key) -> std::optional<std::string> {
    auto it = msg.find(key);
    if (it == msg.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto key = text_member("key"), cmd = text_member("cmd"), origin = text_member("origin");
  if (!key || !cmd || !origin) return make_error("malformed IPC message: key, cmd or origin missing");

  IncomingCall call;
  call.key = std::move(*key);
  call.command = std::move(*cmd);
  call.window_label = std::move(window_label);
  call.frame_origin = std::move(*origin);
  if (auto b64 = text_member("bytes")) {
    auto bytes = decode_base64(*b64);
    if (!bytes) return make_error("malformed IPC message: the bytes are not base64");
    call.payload = InvokePayload::bytes(std::move(*bytes));
  } else if (auto it = msg.find("payload"); it != msg.end()) {
    call.payload = InvokePayload(std::move(*it));
  }
  return call;
}

std::string bridge_script(std::string_view invoke_key) {
  return replace_all(detail::kBridgeJs, "__CORVANTIS_INVOKE_KEY__", quote(invoke_key));
}

std::string seal_script() { return "window.__CORVANTIS_INTERNALS__ && window.__CORVANTIS_INTERNALS__.seal();"; }

std::string relay_script() {
  std::string script = replace_all(detail::kBridgeRelayJs, "__CORVANTIS_HANDLER__", kMessageHandler);
  return replace_all(std::move(script), "__CORVANTIS_MAX_MESSAGE__", std::to_string(kMaxMessageBytes));
}

std::string reply_wire(bool ok, const std::string& body) {
  if (ok) return "[true," + body + "]";
  return "[false," + quote(body) + "]";
}

std::string event_script(const PageEvent& event) {
  std::string ids;
  for (auto id : event.listener_ids) {
    if (!ids.empty()) ids += ',';
    ids += std::to_string(id);
  }
  return "window.__CORVANTIS_INTERNALS__&&window.__CORVANTIS_INTERNALS__.dispatch({\"event\":" + quote(event.event) +
         ",\"ids\":[" + ids + "],\"payload\":" + event.payload + "});";
}

}  // namespace cv::fw
