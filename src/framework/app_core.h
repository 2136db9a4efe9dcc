// The backend-independent heart of the app: registries, the main-thread
// queue, windows, the call checks and dispatch, events. Only the framework's
// own files and the backends include this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <vector>

#include "framework/app.h"
#include "framework/backend.h"

namespace cv::fw {

// A call as a backend received it from a page, before any check.
struct IncomingCall {
  std::string key;
  std::string command;
  InvokePayload payload;
  std::string window_label;
  // The sending frame's security origin, serialized as the web engine
  // reports it ("null" for an opaque one).
  std::string frame_origin;
};

// Carries one answer back to the page that made the call; runs on the main
// thread. Destroyed without being called: the call gets no answer.
using ReplySink = std::function<void(bool ok, const std::string& body)>;

inline constexpr std::string_view kEventPlugin = "event";
inline constexpr std::string_view kWindowPlugin = "window";

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore();

  // --- set while building (main thread), read-only afterwards ---
  struct StateEntry {
    std::string name;
    std::shared_ptr<void> object;
  };
  std::string invoke_key;
  std::map<std::type_index, StateEntry> states;
  WindowEventHandler window_handler;
  InvokeHandler invoke_handler;
  SetupHook setup_hook;
  std::map<std::string, std::shared_ptr<Plugin>, std::less<>> plugins;
  BackendPtr backend;
  FatalHandler fatal_handler;
  std::string restart_program;
  std::vector<std::string> restart_args;
  std::string data_directory;  // empty: the web views keep nothing
  Context context;
  RunCallback run_callback;

  void fatal(std::string_view message);
  // Something a page tried and was refused (a download, a navigation): one
  // line on standard error. Outside text in it is quoted by the caller.
  void notice(std::string_view message);

  // --- main thread ---
  bool post(std::function<void()> task);
  Status call_on_main(const std::function<void()>& task);
  bool is_main_thread() const;
  void set_main_thread();
  void drain_main_queue();
  // After the loop: queued tasks are dropped, later posts refused.
  void close_main_queue();
  bool loop_running() const { return loop_running_.load(); }

  int run(RunCallback callback);

  // --- windows ---
  std::shared_ptr<Window> window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;

  // --- what backends report (main thread) ---
  void loop_started();
  void handle_call(IncomingCall call, ReplySink sink);
  // true when the window was destroyed.
  bool close_requested(const std::string& label);
  void window_focus(const std::string& label, bool focused);
  // A new document is in the window: its listeners are gone and answers to
  // calls of the old one are dropped.
  void page_committed(const std::string& label);
  void menu_clicked(const std::shared_ptr<MenuItem>& item);
  void tray_event(TrayIcon& tray, const TrayIconEvent& event);
  AssetReply serve_own_origin(std::string_view url) const;
  bool navigation_allowed(std::string_view url) const;

  // --- operations behind AppHandle ---
  Status emit(std::string_view name, std::string payload);
  void exit(int code);
  void restart();
  void add_menu_handler(MenuEventHandler handler);
  Status set_app_menu(std::shared_ptr<const Menu> menu);
  std::shared_ptr<const Menu> app_menu() const;
  Status set_window_menu(Window& window, std::shared_ptr<const Menu> menu);
  Result<std::shared_ptr<MenuItem>> make_item(MenuItem::Options fields);
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions options);
  std::shared_ptr<TrayIcon> tray(std::string_view id) const;
  std::vector<std::shared_ptr<TrayIcon>> trays() const;

  // Replies (any thread): delivered when the page that made the call is
  // still the window's document.
  void deliver_reply(const std::string& label, std::uint64_t generation, ReplySink sink, bool ok, std::string body);
  std::uint64_t page_generation(const std::string& label) const;

  bool restart_requested() const { return restart_requested_.load(); }

 private:
  struct PageState {
    std::uint64_t generation = 1;
    std::map<std::uint64_t, std::string> listeners;  // page's listener id -> event
  };

  void dispatch_plugin(Invoke& call, std::string_view plugin, std::string_view command);
  void event_plugin(Invoke& call, std::string_view command);
  void window_plugin(Invoke& call, std::string_view command);
  void request_exit(std::optional<int> code);
  void destroy_window(const std::shared_ptr<Window>& window);
  void run_event(RunEvent& event);
  void release_after_loop();

  // main-thread queue
  mutable std::mutex queue_mu_;
  std::deque<std::function<void()>> queue_;
  bool queue_closed_ = false;
  std::atomic<std::thread::id> main_thread_;
  std::atomic<bool> loop_running_{false};

  mutable std::mutex mu_;  // windows_, pages_ lookups, menus, trays, handlers
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::map<std::string, PageState, std::less<>> pages_;
  std::vector<MenuEventHandler> menu_handlers_;
  std::shared_ptr<const Menu> app_menu_;
  std::vector<std::shared_ptr<TrayIcon>> trays_;
  std::map<std::string, TrayIconEventHandler, std::less<>> tray_handlers_;
  std::uint64_t tray_counter_ = 0;
  std::atomic<bool> restart_requested_{false};
  bool exiting_ = false;  // main thread
};

}  // namespace cv::fw
