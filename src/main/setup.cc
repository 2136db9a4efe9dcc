#include "main/setup.h"

#include "main/desktop_prefs.h"
#include "main/menus.h"
#include "main/network_watch.h"
#include "main/origin.h"
#include "main/relay_commands.h"
#include "runtime/runtime.h"

namespace cv::shell {
namespace {

fw::PredefinedItem predefined_of(StandardItem item) {
  switch (item) {
    case StandardItem::redo:
      return fw::PredefinedItem::redo;
    case StandardItem::cut:
      return fw::PredefinedItem::cut;
    case StandardItem::copy:
      return fw::PredefinedItem::copy;
    case StandardItem::paste:
      return fw::PredefinedItem::paste;
    case StandardItem::select_all:
      return fw::PredefinedItem::select_all;
    case StandardItem::undo:
    case StandardItem::none:
      break;
  }
  return fw::PredefinedItem::undo;
}

Result<std::shared_ptr<fw::MenuItem>> make_entry(const fw::AppHandle& app, const MenuEntrySpec& spec) {
  switch (spec.kind) {
    case MenuEntryKind::separator:
      return app.separator();
    case MenuEntryKind::standard:
      return app.predefined(predefined_of(spec.standard));
    case MenuEntryKind::check_item:
      return app.check_item(spec.id, spec.text, spec.enabled, spec.checked, spec.accelerator);
    case MenuEntryKind::item:
      break;
  }
  return app.menu_item(spec.id, spec.text, spec.enabled, spec.accelerator);
}

Result<std::vector<std::shared_ptr<fw::MenuItem>>> make_entries(const fw::AppHandle& app,
                                                                const std::vector<MenuEntrySpec>& specs) {
  std::vector<std::shared_ptr<fw::MenuItem>> items;
  items.reserve(specs.size());
  for (const auto& spec : specs) {
    auto item = make_entry(app, spec);
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
  return items;
}

Status build_menu_bar(const fw::AppHandle& app) {
  std::vector<std::shared_ptr<fw::MenuItem>> submenus;
  for (const auto& sub : app_menu_spec()) {
    auto entries = make_entries(app, sub.entries);
    if (!entries) return entries.error();
    auto submenu = app.submenu(sub.text, std::move(*entries), sub.enabled);
    if (!submenu) return submenu.error();
    submenus.push_back(std::move(*submenu));
  }
  return app.set_menu(std::make_shared<fw::Menu>(std::move(submenus)));
}

void fill_slot(TrayHandles::Slot& slot, const fw::Menu& menu, std::string_view id) {
  std::lock_guard lock(slot.mutex);
  slot.item = menu.find(id);
}

}  // namespace

Status setup_app(const fw::AppHandle& app, const EventServices& env) {
  connect_relay_to_app(app);
  auto prefs_state = app.state<PrefsState>();
  const DurudadazPrefs flags = prefs_state ? prefs_state->snapshot() : DurudadazPrefs{};
  if (flags.hide_dock_icon) apply_taskbar_visibility(app, true);

  // Runs until the process ends; nothing waits for it.
  (void)rt::spawn(network_watch_loop(env.services->network_watch(app)));

  if (auto status = build_menu_bar(app); !status) return status;

  const auto& services = *env.services;
  auto tray_items = make_entries(
      app, tray_menu_spec(flags, origin_host(services.staging_origin), origin_host(services.production_origin)));
  if (!tray_items) return tray_items.error();
  auto tray_menu = std::make_shared<fw::Menu>(std::move(*tray_items));

  if (auto trays = app.state<TrayHandles>()) {
    fill_slot(trays->fleet_status, *tray_menu, menu_id::kFleetStatus);
    fill_slot(trays->toggle_menubar_only, *tray_menu, menu_id::kToggleMenubarOnly);
    fill_slot(trays->toggle_launch_at_login, *tray_menu, menu_id::kToggleLaunchAtLogin);
  }

  fw::TrayIconOptions options;
  options.menu = tray_menu;
  options.tooltip = std::string(kTrayTooltip);
  options.icon = app.context().default_window_icon;
  options.on_event = on_tray_icon_event;
  options.on_menu_event = [env](const fw::AppHandle& a, const fw::MenuEvent& e) { on_tray_menu_event(a, e, env); };
  auto tray = app.create_tray(std::move(options));
  if (!tray) return tray.error();
  return {};
}

}  // namespace cv::shell
