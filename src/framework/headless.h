// The headless backend: windows, menus and tray icons in memory, a main
// thread loop of its own, and a Driver through which tests play the user and
// the page.
//
//   fw::Builder b;
//   auto driver = fw::headless::Driver::install(b);
//   b.invoke_handler(...).setup(...);
//   ASSERT_TRUE(driver->start(b.build(context)));   // loop thread runs, setup done
//   auto reply = driver->invoke({.command = "get_relay_status"});
//   driver->click_menu("quit");
//   EXPECT_EQ(driver->wait_exit(), 0);
//
// Every Driver method may be called from the test thread; it runs its work on
// the loop thread and waits for it. The headless page has no script engine:
// scripts the program runs in a page are recorded, and the page's bridge is
// played by the Driver (invoke, listen).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace cv::fw::headless {

inline constexpr std::chrono::milliseconds kDefaultWait{5000};

struct WindowState {
  std::string label;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool skip_taskbar = false;
  bool closed = false;
  std::optional<Theme> theme;
  std::string url;
  std::shared_ptr<const Menu> menu;  // the window's own menu bar, else the app's
  int focus_count = 0;               // set_focus calls so far
  int drags = 0;                     // window moves started from the page's drag regions
  bool maximized = false;
};

struct TrayState {
  std::string id;
  std::shared_ptr<const Menu> menu;
  std::optional<std::string> tooltip;
  std::optional<RgbaImage> icon;
  bool menu_on_left_click = true;
};

// An event that reached listeners in a page.
struct DeliveredEvent {
  std::string event;
  std::string payload;  // JSON text
  std::vector<std::uint64_t> listener_ids;
};

// An AppHandle::emit call.
struct EmittedEvent {
  std::string event;
  std::string payload;  // JSON text
};

// One call from a page.
struct Call {
  std::string command;
  InvokePayload payload = InvokePayload(nlohmann::json::object());
  std::string window = "main";
  // The sending frame's URL; its origin decides local or remote. Empty: the
  // window's current URL.
  std::string frame_url;
  // The sending frame's security origin as the engine would report it;
  // default: the origin of frame_url. "null" stands for an opaque origin (a
  // sandboxed document on an allowed address).
  std::optional<std::string> frame_origin;
  // false: the call comes from a sub-frame, which has no bridge, so it can
  // send nothing and gets no answer.
  bool top_frame = true;
  std::optional<std::string> key;  // default: this run's invoke key
};

struct Reply {
  bool ok = false;
  std::string body;             // JSON text when ok, else the rejection text
  nlohmann::json json() const;  // body parsed (ok replies), null when it does not parse
};

class PendingCall {
 public:
  // The answer, or nothing when the call was dropped or no answer came in
  // time.
  std::optional<Reply> wait(std::chrono::milliseconds timeout = kDefaultWait);
  struct State;
  explicit PendingCall(std::shared_ptr<State> s) : s_(std::move(s)) {}

 private:
  std::shared_ptr<State> s_;
};

class Driver {
 public:
  // Puts the headless backend into `builder` and a fatal handler that
  // records the message (see fatal()).
  static std::shared_ptr<Driver> install(Builder& builder);

  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Runs the built app on a loop thread of its own; returns once the windows
  // exist and the setup hook has run. Errors: the build error, or the setup
  // failure ("Failed to setup app: ...").
  Status start(Result<App> app, RunCallback callback = {});
  AppHandle app() const;

  // The exit code once the loop has ended (nothing when it still runs after
  // `timeout`).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = kDefaultWait);
  bool restart_requested() const;
  // The command line a restart started (program, then arguments); nothing
  // before the loop has ended with a restart.
  std::optional<std::vector<std::string>> respawned() const;
  // Fatal messages reported so far.
  std::vector<std::string> fatal() const;

  // Runs `task` on the loop thread and waits.
  Status on_loop(const std::function<void()>& task);

  // --- the user ---
  // A click on the menu item with this id in the app menu, a window menu or
  // a tray menu. Errors: no such item, item disabled, item without events.
  Status click_menu(std::string_view id);
  // A tray icon event; an empty id means the only tray icon.
  Status tray_event(TrayIconEvent event);
  // Press and release of `button` on the tray icon.
  Status tray_click(MouseButton button = MouseButton::left, std::string_view tray_id = {});
  // The window's close button. true when the window was destroyed.
  Result<bool> request_close(std::string_view label = "main");
  Status minimize(std::string_view label = "main");
  Status focus_changed(std::string_view label, bool focused);

  // --- the page ---
  // The page in the window moves to `url` (a link, a reload, a redirect): a
  // new document, listeners of the old one gone, answers to its calls dropped.
  // Error (and the page stays) when Context::navigation_allowed refuses it.
  Status navigate(std::string_view label, std::string_view url);
  PendingCall begin_invoke(Call call);
  std::optional<Reply> invoke(Call call, std::chrono::milliseconds timeout = kDefaultWait);
  // Subscribes the window's page to `event` through plugin:event|listen;
  // returns the listener id.
  Result<std::uint64_t> listen(std::string_view label, std::string_view event);
  Status unlisten(std::string_view label, std::string_view event, std::uint64_t id);
  // Events delivered to the page's listeners (current and earlier documents).
  std::vector<DeliveredEvent> delivered(std::string_view label = "main") const;
  // Scripts run through Window::eval, oldest first.
  std::vector<std::string> scripts(std::string_view label = "main") const;
  void clear_scripts(std::string_view label = "main");
  // Scripts injected into the window's current document at its start: the
  // bridge (window main only), then the context's global scripts.
  std::vector<std::string> injected(std::string_view label = "main") const;
  // A request of the web view for `url` on the own origin.
  Result<AssetReply> fetch(std::string_view url);

  // --- observations ---
  std::vector<EmittedEvent> emitted() const;
  Result<WindowState> window_state(std::string_view label = "main");
  std::vector<TrayState> trays();
  std::shared_ptr<const Menu> app_menu();

  struct Impl;
  explicit Driver(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace cv::fw::headless
