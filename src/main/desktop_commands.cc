#include "main/desktop_commands.h"

#include "main/desktop_prefs.h"
#include "main/launch_at_login.h"
#include "main/menus.h"

namespace cv::shell {
namespace {

Result<Json> get_desktop_prefs(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs&) {
  auto prefs = command_state<PrefsState>(app, call.command, "prefsState");
  if (!prefs) return prefs.error();
  return DesktopPrefsPayload::from((*prefs)->snapshot()).to_json();
}

Result<Json> set_hide_dock_icon(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args) {
  auto prefs = command_state<PrefsState>(app, call.command, "prefsState");
  if (!prefs) return prefs.error();
  auto trays = command_state<TrayHandles>(app, call.command, "trayHandles");
  if (!trays) return trays.error();
  auto hide = required_bool(args, "hide");
  if (!hide) return hide.error();

  // The same value as before still writes, applies, checks and announces.
  auto now = change_prefs(**prefs, [&](DurudadazPrefs& p) { p.hide_dock_icon = *hide; });
  apply_taskbar_visibility(app, *hide);
  set_slot_checked((*trays)->toggle_menubar_only, *hide);
  emit_prefs_changed(app, now);
  return DesktopPrefsPayload::from(now).to_json();
}

Result<Json> set_launch_at_login(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args,
                                 const ShellServices& services) {
  auto prefs = command_state<PrefsState>(app, call.command, "prefsState");
  if (!prefs) return prefs.error();
  auto trays = command_state<TrayHandles>(app, call.command, "trayHandles");
  if (!trays) return trays.error();
  auto enabled = required_bool(args, "enabled");
  if (!enabled) return enabled.error();

  // The entry first, with no lock held: when it cannot be changed, nothing
  // else is.
  auto applied = apply_launch_at_login(*enabled, services.autostart);
  if (!applied) return applied.error();
  auto now = change_prefs(**prefs, [&](DurudadazPrefs& p) { p.launch_at_login = *enabled; });
  set_slot_checked((*trays)->toggle_launch_at_login, *enabled);
  emit_prefs_changed(app, now);
  return DesktopPrefsPayload::from(now).to_json();
}

Result<Json> update_tray_summary(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args) {
  auto trays = command_state<TrayHandles>(app, call.command, "trayHandles");
  if (!trays) return trays.error();
  auto summary = required_text(args, "summary");
  if (!summary) return summary.error();

  if (auto text = fleet_status_text(*summary)) {
    auto& slot = (*trays)->fleet_status;
    std::lock_guard lock(slot.mutex);
    if (slot.item) (void)slot.item->set_text(*text);
  }
  return Json{{"ok", true}};
}

}  // namespace

void register_desktop_commands(CommandTable& table, std::shared_ptr<const ShellServices> services) {
  table.add("get_desktop_prefs", sync_command(get_desktop_prefs));
  table.add("set_hide_dock_icon", sync_command(set_hide_dock_icon));
  table.add("set_launch_at_login",
            sync_command([services](const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args) {
              return set_launch_at_login(app, call, args, *services);
            }));
  table.add("update_tray_summary", sync_command(update_tray_summary));
}

}  // namespace cv::shell
