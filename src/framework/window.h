// A window of the app with its one web view (same label for both).
//
// Held by std::shared_ptr; AppHandle::window(label) finds it. Every method
// may be called from any thread: the work runs on the main thread and the
// call returns when it is done (from the main thread itself it runs at once).
// Do not call from a thread the main thread is waiting for.
//
// Once the window is destroyed the object stays valid but every operation
// fails with "window {label} is closed".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace cv::fw {

class AppCore;
class AppHandle;
class Menu;

enum class Theme { light, dark };

// An emitted event on its way to the listeners of one page.
struct PageEvent {
  std::string event;
  std::string payload;                      // JSON text
  std::vector<std::uint64_t> listener_ids;  // the page's listeners of `event`
  std::string script;                       // what hands it to them in the page
};

struct WindowEvent {
  enum class Kind { close_requested, destroyed, focused, unfocused };
  Kind kind = Kind::close_requested;

  // close_requested only: keep the window. Without it the window is
  // destroyed after the handlers ran.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  bool close_prevented_ = false;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  bool is_closed() const { return closed_.load(); }

  Status show();
  Status hide();
  Status unminimize();
  Status set_focus();
  // true: no taskbar button for this window.
  Status set_skip_taskbar(bool skip);
  Result<bool> is_visible();
  // nullopt: follow the system's theme.
  Status set_theme(std::optional<Theme> theme);
  // Runs `script` in the top frame of the page (the page's own world). The
  // result is not reported.
  Status eval(std::string_view script);
  // The URL of the page the web view shows now.
  Result<std::string> url();
  // Loads `url`, which must be absolute ("scheme:...") and allowed by
  // Context::navigation_allowed, in the web view.
  Status navigate(std::string_view url);
  // The menu bar of this window; nullptr removes it.
  Status set_menu(std::shared_ptr<const Menu> menu);

  // Asks the window to close as the user's close button does: the window
  // handlers see close_requested and may prevent it.
  Status close();

 protected:
  Window(std::string label, std::weak_ptr<AppCore> core) : label_(std::move(label)), core_(std::move(core)) {}

  // Each runs on the main thread, on a window that is not closed.
  virtual Status show_impl() = 0;
  virtual Status hide_impl() = 0;
  virtual Status unminimize_impl() = 0;
  virtual Status set_focus_impl() = 0;
  virtual Status set_skip_taskbar_impl(bool skip) = 0;
  virtual bool is_visible_impl() = 0;
  virtual Status set_theme_impl(std::optional<Theme> theme) = 0;
  virtual Status eval_impl(const std::string& script) = 0;
  virtual std::string url_impl() = 0;
  virtual Status navigate_impl(const std::string& url) = 0;
  // The menu bar to show: the window's own menu, else the app's; null: none.
  virtual Status set_menu_impl(std::shared_ptr<const Menu> menu) = 0;
  virtual void deliver_event_impl(const PageEvent& event) = 0;
  // The page's drag regions: move the window with the pointer (the button is
  // held), and maximise or restore it on a double click.
  virtual Status start_dragging_impl() = 0;
  virtual Status toggle_maximize_impl() = 0;
  // Destroys the native window (the close was not prevented).
  virtual void destroy_impl() = 0;

  std::weak_ptr<AppCore> core() const { return core_; }

 private:
  friend class AppCore;
  Status on_main(const std::function<Status()>& fn);

  const std::string label_;
  const std::weak_ptr<AppCore> core_;
  std::atomic<bool> closed_{false};
  std::shared_ptr<const Menu> own_menu_;  // main thread
  bool has_own_menu_ = false;             // main thread
};

using WindowEventHandler = std::function<void(const std::shared_ptr<Window>& window, WindowEvent& event)>;

}  // namespace cv::fw
