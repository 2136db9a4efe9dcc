#include "framework/bridge.h"

#include <nlohmann/json.hpp>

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

std::string bridge_script(std::string_view invoke_key) {
  return replace_all(detail::kBridgeJs, "__CORVANTIS_INVOKE_KEY__", quote(invoke_key));
}

std::string relay_script() { return replace_all(detail::kBridgeRelayJs, "__CORVANTIS_HANDLER__", kMessageHandler); }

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
