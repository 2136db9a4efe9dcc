// The web-view application: Builder -> App -> run, and AppHandle, the cheap
// handle through which everything else reaches the running app.
//
//   fw::Builder b;
//   b.backend(fw::gtk::make_backend())          // or headless::Driver::install(b)
//    .manage(std::make_shared<PrefsState>(...))  // one object per type
//    .on_window_event(on_main_window_event)
//    .on_menu_event(on_app_menu_event)
//    .invoke_handler(invoke_handler)
//    .setup(setup_app)
//    .plugin(updater);
//   auto app = b.build(std::move(context));      // error text on failure
//   return app->run([](const fw::AppHandle&, fw::RunEvent&) {});
//
// Threads: the main thread is the one that builds and runs the app; the
// loop, every handler, the setup hook and every task posted with
// run_on_main_thread run there, one at a time. AppHandle and the objects it
// hands out may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/context.h"
#include "framework/ipc.h"
#include "framework/menu.h"
#include "framework/tray.h"
#include "framework/window.h"

namespace cv::fw {

class AppCore;
class Backend;

// Owns a backend (gtk::make_backend, or installed by headless::Driver).
struct BackendDeleter {
  void operator()(Backend* backend) const;
};
using BackendPtr = std::unique_ptr<Backend, BackendDeleter>;

struct RunEvent {
  enum class Kind {
    ready,           // the loop has started; windows exist, the setup hook has run
    exit_requested,  // the last window was destroyed (code empty) or exit(code) was asked
    exit,            // the loop is about to end
  };
  Kind kind = Kind::ready;
  std::optional<int> code;

  // exit_requested only, and only when code is empty (a window-triggered
  // exit): keep the loop running. exit(code) cannot be prevented.
  void prevent_exit() { prevented_ = true; }
  bool exit_prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

using RunCallback = std::function<void(const AppHandle& app, RunEvent& event)>;
// Runs once on the main thread after the windows were created. An error
// ends the process with "Failed to setup app: {}".
using SetupHook = std::function<Status(const AppHandle& app)>;
// Reports a fatal error. The default writes the text and a line feed to
// standard error and ends the process at once with status 1 (no at-exit
// clean-up). A replacement that returns lets the framework go on in a defined
// way: a duplicate state keeps the first one; a failed setup or window ends
// the loop with code 1.
using FatalHandler = std::function<void(std::string_view message)>;

// The type's readable name (demangled), as the duplicate-state text shows it.
std::string type_name(const std::type_info& type);

// Cheap to copy; usable from any thread. An empty handle (default
// constructed) answers nothing and fails every operation.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  explicit operator bool() const { return core_ != nullptr; }

  // The managed object of type T, or nullptr when T was never managed.
  template <typename T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  const Context& context() const;

  // The window with this label, or nullptr (before it exists, after it was
  // destroyed, or when there is none).
  std::shared_ptr<Window> window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;

  // Sends event `name` with a JSON payload to every listener of that name in
  // the pages of all windows. Errors: an invalid name or payload text that is
  // not JSON. Having no listener is not an error.
  Status emit(std::string_view name, std::string json_payload) const;
  Status emit(std::string_view name, const nlohmann::json& payload) const;

  // Queues `task` for the main thread and returns at once. Error when the
  // loop has ended.
  Status run_on_main_thread(std::function<void()> task) const;
  // Runs `task` on the main thread and waits for it (runs it at once when
  // already there). Error when the loop ended before the task ran. Never call
  // it from a thread the main thread waits for.
  Status call_on_main_thread(const std::function<void()>& task) const;
  template <typename T>
  Result<T> call_on_main_thread(const std::function<T()>& task) const {
    std::optional<T> out;
    Status s = call_on_main_thread([&] { out.emplace(task()); });
    if (!s) return s.error();
    return std::move(*out);
  }
  bool is_main_thread() const;

  // Ends the loop; App::run returns `code`.
  void exit(int code) const;
  // Ends the loop and starts the program again (same executable and
  // arguments) once this process has cleaned up.
  void restart() const;

  // Menu items (see menu.h). Errors: an accelerator text that does not parse.
  Result<std::shared_ptr<MenuItem>> menu_item(std::string id, std::string text, bool enabled = true,
                                              std::string_view accelerator = {}) const;
  Result<std::shared_ptr<MenuItem>> check_item(std::string id, std::string text, bool enabled, bool checked,
                                               std::string_view accelerator = {}) const;
  Result<std::shared_ptr<MenuItem>> separator() const;
  Result<std::shared_ptr<MenuItem>> predefined(PredefinedItem item) const;
  Result<std::shared_ptr<MenuItem>> submenu(std::string text, std::vector<std::shared_ptr<MenuItem>> items,
                                            bool enabled = true) const;
  // The app's menu, shown as the menu bar of every window (present and
  // later ones) that has no menu of its own.
  Status set_menu(std::shared_ptr<const Menu> menu) const;
  std::shared_ptr<const Menu> menu() const;
  // Adds a listener for every menu click (menu bar and tray menus).
  void on_menu_event(MenuEventHandler handler) const;

  // A tray icon; the app keeps it until it ends.
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions options) const;
  std::shared_ptr<TrayIcon> tray(std::string_view id) const;

  AppCore* core() const { return core_.get(); }

 private:
  friend class WeakAppHandle;
  std::shared_ptr<void> state_erased(const std::type_info& type) const;
  std::shared_ptr<AppCore> core_;
};

// A handle that does not keep the application alive, for callbacks that the
// application's own managed state holds (a strong handle there would keep
// the application and its state alive for each other).
class WeakAppHandle {
 public:
  explicit WeakAppHandle(const AppHandle& app) : core_(app.core_) {}
  // The application while it exists; an empty handle afterwards.
  AppHandle lock() const { return AppHandle(core_.lock()); }

 private:
  std::weak_ptr<AppCore> core_;
};

class App {
 public:
  AppHandle handle() const { return AppHandle(core_); }
  // Runs the loop on the calling thread (the thread that built the app)
  // until exit; returns the exit code. Call once. Afterwards the app has no
  // windows, tray icons or handlers; managed state stays.
  int run(RunCallback callback = {});

  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // Registers the app's one object of type T. A type managed twice is a
  // fatal error: "state for type '{}' is already being managed".
  template <typename T>
  Builder& manage(std::shared_ptr<T> state) {
    return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(state)));
  }

  // Called for the events of every window.
  Builder& on_window_event(WindowEventHandler handler);
  // Called for every menu click (menu bar and tray menus).
  Builder& on_menu_event(MenuEventHandler handler);
  // The program's command handler (own commands, after the grant check).
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  // A plugin; a second plugin of the same name fails the build.
  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& backend(BackendPtr backend);
  Builder& fatal_handler(FatalHandler handler);
  // The program file that a restart starts again, resolved by the caller at
  // start-up: by the time of a restart an update may have replaced the file
  // and the system's link to the running image names a deleted one.
  Builder& program(std::string path);
  // Arguments (without the program name) to start the program with again on
  // restart.
  Builder& args(std::vector<std::string> args);
  // The folder where the web views keep what a browser keeps across runs
  // (cookies, local storage, caches); made owner-only when missing. Without
  // one, nothing of it outlives the run.
  Builder& data_directory(std::string folder);

  // This run's invoke key: 32 lower-case hex digits from a CSPRNG, drawn
  // when the builder is made.
  const std::string& invoke_key() const;

  // Errors: no backend, a plugin that fails to initialise, a duplicate
  // plugin name, a backend that cannot start (for example no display).
  Result<App> build(Context context);

 private:
  Builder& manage_erased(const std::type_info& type, std::shared_ptr<void> state);
  std::shared_ptr<AppCore> core_;
  std::vector<std::shared_ptr<Plugin>> pending_plugins_;
};

}  // namespace cv::fw
