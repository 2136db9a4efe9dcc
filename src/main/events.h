// What the tray icon, the tray menu, the menu bar and the window's close
// button do. Every handler runs on the main thread, one event at a time,
// and ignores the failures of the framework operations it calls (the next
// step still runs); the one failure reported is a launch-at-login change
// that could not be made.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"
#include "main/prefs.h"
#include "main/shell_state.h"

namespace cv::shell {

// Opens a link on a thread of its own and drops the reply (help_docs).
using DetachedOpener = std::function<void(std::string url)>;

struct EventServices {
  std::shared_ptr<const ShellServices> services;
  DetachedOpener open_detached;
};

// Tray menu clicks: open, quit, scan_now, reload, env_prod, env_staging,
// diagnostics, tray_check_updates and the two check items; other ids
// (menu-bar ones included) do nothing.
void on_tray_menu_event(const fw::AppHandle& app, const fw::MenuEvent& event, const EventServices& env);

// Menu-bar clicks: app_quit, app_reload, app_check_updates,
// help_check_updates, help_diagnostics, help_docs; other ids do nothing.
void on_app_menu_event(const fw::AppHandle& app, const fw::MenuEvent& event, const EventServices& env);

// Release of the left button on the tray icon restores the window (its
// taskbar setting stays); every other icon event does nothing.
void on_tray_icon_event(fw::TrayIcon& tray, const fw::TrayIconEvent& event);

// A close request hides the window (and takes it off the taskbar when
// hide_dock_icon is set) and vetoes the close; other events do nothing.
void on_main_window_event(const std::shared_ptr<fw::Window>& window, fw::WindowEvent& event, PrefsState& prefs);

// The body of the help_docs thread: opens `url` in the browser and drops
// the reply.
void open_url_detached(std::string url);

// Starts a detached thread running open_url_detached; a thread that cannot
// be started ends the process.
void spawn_open_url_detached(std::string url);

}  // namespace cv::shell
