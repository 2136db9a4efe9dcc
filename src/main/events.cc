#include "main/events.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "diag/activity_log.h"
#include "main/desktop_prefs.h"
#include "main/environment.h"
#include "main/launch_at_login.h"
#include "main/main_window.h"
#include "main/menus.h"
#include "main/open_url.h"
#include "main/page_scripts.h"
#include "main/relay_commands.h"

namespace cv::shell {
namespace {

// The bridge's global object on window, as the framework injects it.
constexpr std::string_view kBridgeGlobal = "__CORVANTIS__";
constexpr std::string_view kDocsPath = "/docs#releases";

void restore(fw::Window& w) {
  (void)w.unminimize();
  (void)w.show();
  (void)w.set_focus();
}

void show_and_focus(fw::Window& w) {
  (void)w.show();
  (void)w.set_focus();
}

// Runs `script` in the page, then shows and focuses the window; nothing at
// all without a window.
void script_then_show(const fw::AppHandle& app, std::string_view script) {
  auto w = main_window(app);
  if (!w) return;
  (void)w->eval(script);
  show_and_focus(*w);
}

void quit(const fw::AppHandle& app) {
  shut_relay_down_for_exit(app);
  app.exit(0);
}

void toggle_menubar_only(const fw::AppHandle& app) {
  auto prefs = app.state<PrefsState>();
  auto trays = app.state<TrayHandles>();
  if (!prefs) return;
  auto now = change_prefs(*prefs, [](DurudadazPrefs& p) { p.hide_dock_icon = !p.hide_dock_icon; });
  apply_taskbar_visibility(app, now.hide_dock_icon);
  if (trays) set_slot_checked(trays->toggle_menubar_only, now.hide_dock_icon);
  DurudadazPrefs announced{now.hide_dock_icon, prefs->snapshot().launch_at_login};
  emit_prefs_changed(app, announced);
}

void toggle_launch_at_login(const fw::AppHandle& app, const ShellServices& services) {
  auto prefs = app.state<PrefsState>();
  auto trays = app.state<TrayHandles>();
  if (!prefs) return;
  const auto before = prefs->snapshot();
  const bool wanted = !before.launch_at_login;
  auto applied = apply_launch_at_login(wanted, services.autostart);
  if (!applied) {
    diag::diag_log("prefs", "error", "Failed to update launch-at-login: " + applied.message());
    // The click already flipped the check mark: put it back.
    if (trays) set_slot_checked(trays->toggle_launch_at_login, before.launch_at_login);
    return;
  }
  (void)change_prefs(*prefs, [&](DurudadazPrefs& p) { p.launch_at_login = wanted; });
  if (trays) set_slot_checked(trays->toggle_launch_at_login, wanted);
  emit_prefs_changed(app, {before.hide_dock_icon, wanted});
}

}  // namespace

void on_tray_menu_event(const fw::AppHandle& app, const fw::MenuEvent& event, const EventServices& env) {
  using namespace menu_id;
  const auto& id = event.id;
  const auto& services = *env.services;
  if (id == kOpen) {
    auto w = main_window(app);
    if (!w) return;
    (void)w->set_skip_taskbar(false);
    restore(*w);
  } else if (id == kQuit) {
    quit(app);
  } else if (id == kScanNow) {
    if (auto w = main_window(app)) (void)w->eval(kTriggerScanSnippet);
  } else if (id == kReload) {
    script_then_show(app, kReloadSnippet);
  } else if (id == kEnvProd) {
    script_then_show(app, env_switch_snippet(services.production_origin));
  } else if (id == kEnvStaging) {
    script_then_show(app, env_switch_snippet(services.staging_origin));
  } else if (id == kDiagnostics) {
    script_then_show(app, kOpenDiagnosticsSnippet);
  } else if (id == kTrayCheckUpdates) {
    script_then_show(app, check_updates_snippet(kBridgeGlobal));
  } else if (id == kToggleMenubarOnly) {
    toggle_menubar_only(app);
  } else if (id == kToggleLaunchAtLogin) {
    toggle_launch_at_login(app, services);
  }
}

void on_app_menu_event(const fw::AppHandle& app, const fw::MenuEvent& event, const EventServices& env) {
  using namespace menu_id;
  const auto& id = event.id;
  if (id == kAppQuit) {
    quit(app);
  } else if (id == kAppReload) {
    script_then_show(app, kReloadSnippet);
  } else if (id == kAppCheckUpdates || id == kHelpCheckUpdates) {
    script_then_show(app, check_updates_snippet(kBridgeGlobal));
  } else if (id == kHelpDiagnostics) {
    script_then_show(app, kOpenDiagnosticsSnippet);
  } else if (id == kHelpDocs) {
    // On the main thread the page's URL is answered at once.
    auto url = dashboard_origin(app, env.services->production_origin) + std::string(kDocsPath);
    env.open_detached(std::move(url));
  }
}

void on_tray_icon_event(fw::TrayIcon& tray, const fw::TrayIconEvent& event) {
  if (event.kind != fw::TrayIconEvent::Kind::click || event.button != fw::MouseButton::left ||
      event.state != fw::ButtonState::up) {
    return;
  }
  if (auto w = main_window(tray.app())) restore(*w);
}

void on_main_window_event(const std::shared_ptr<fw::Window>& window, fw::WindowEvent& event, PrefsState& prefs) {
  if (event.kind != fw::WindowEvent::Kind::close_requested) return;
  {
    std::lock_guard lock(prefs.mutex);
    if (prefs.prefs.hide_dock_icon) (void)window->set_skip_taskbar(true);
  }
  (void)window->hide();
  event.prevent_close();
}

void open_url_detached(std::string url) { (void)open_url_in_browser(url, platform::system_process_runner()); }

void spawn_open_url_detached(std::string url) {
  try {
    std::thread(open_url_detached, std::move(url)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace cv::shell
