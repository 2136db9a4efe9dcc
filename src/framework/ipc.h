// Calls from a page to native code, as the invoke handler and plugins see
// them after the framework's checks.
//
// One call travels: page -> bridge -> backend -> invoke key check -> origin
// -> Grant::allows -> plugin or invoke handler -> Responder -> page. A call
// with a wrong key is dropped without an answer; a refused call rejects with
// "Command {} not allowed by ACL"; an unknown plugin with "plugin {} not
// found"; a name nobody handles with "Command {} not found".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/context.h"

namespace cv::fw {

class AppHandle;
class Window;

// What the page passed as the call's arguments: a JSON value (normally an
// object of named arguments) or raw bytes (an ArrayBuffer or typed array).
class InvokePayload {
 public:
  InvokePayload() = default;  // JSON null
  explicit InvokePayload(nlohmann::json value) : v_(std::move(value)) {}
  static InvokePayload bytes(std::string data) {
    InvokePayload p;
    p.v_ = Bytes{std::move(data)};
    return p;
  }

  bool is_bytes() const { return v_.index() == 1; }
  bool is_json() const { return v_.index() == 0; }
  // Only valid when is_json() / is_bytes().
  const nlohmann::json& json() const { return std::get<0>(v_); }
  const std::string& raw() const { return std::get<1>(v_).data; }

 private:
  struct Bytes {
    std::string data;
  };
  std::variant<nlohmann::json, Bytes> v_;
};

// Answers one call, exactly once, from any thread. Copies share the call;
// the first resolve or reject wins and later ones return false. When the
// last copy goes away unanswered the page's call rejects with
// "Command {} was dropped without an answer", so a page never waits forever.
// An answer that arrives after the page has navigated away is dropped.
class Responder {
 public:
  // `json_text` is one JSON value; the page's promise resolves with it
  // parsed. Text that is not JSON rejects the call with "JSON error: {}".
  bool resolve(std::string json_text) const;
  bool resolve(const nlohmann::json& value) const;
  // The page's promise rejects with this text (a JS string).
  bool reject(std::string text) const;
  bool answered() const;

  struct State;
  Responder() = default;  // answers nothing
  explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// One call as handed to the invoke handler or a plugin, on the main thread.
struct Invoke {
  std::string command;  // as the page sent it; for plugins the part after "|"
  InvokePayload payload;
  std::string window_label;   // the calling window
  std::string webview_label;  // the calling web view (one per window: the window's label)
  CallOrigin origin;
  Responder responder;
};

// The program's command handler: returns true when it took the call (and so
// owns answering it), false when the name is not its own.
using InvokeHandler = std::function<bool(const AppHandle& app, Invoke& call)>;

// A framework extension that serves "plugin:NAME|cmd" calls and may run code
// when the app is built and when the loop starts. Registered on the Builder;
// lives until the app ends. All methods run on the main thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // The NAME in "plugin:NAME|cmd"; also the key of its settings in
  // Context::plugin_settings.
  virtual std::string name() const = 0;
  // Called once while the app is built, with the plugin's settings (null
  // when the configuration has none). An error fails the build.
  virtual Status initialize(const AppHandle& app, const nlohmann::json& settings);
  // A call already allowed by the grant. Return false for a command the
  // plugin does not know (the call rejects with "Command {} not found").
  virtual bool handle(const AppHandle& app, Invoke& call);
};

// True for event names the bridge accepts: non-empty, ASCII letters, digits
// and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

// The origin ("scheme://host[:port]") of an absolute URL, lower-cased scheme
// and host; empty when the text is not such a URL.
std::string origin_of(std::string_view url);

}  // namespace cv::fw
