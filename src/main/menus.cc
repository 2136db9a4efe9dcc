#include "main/menus.h"

#include "common/text.h"

namespace cv::shell {
namespace {

MenuEntrySpec item(std::string_view id, std::string text, bool enabled = true, std::string accelerator = {}) {
  MenuEntrySpec e;
  e.id = std::string(id);
  e.text = std::move(text);
  e.enabled = enabled;
  e.accelerator = std::move(accelerator);
  return e;
}

MenuEntrySpec check_item(std::string_view id, std::string text, bool checked) {
  MenuEntrySpec e = item(id, std::move(text));
  e.kind = MenuEntryKind::check_item;
  e.checked = checked;
  return e;
}

MenuEntrySpec separator() {
  MenuEntrySpec e;
  e.kind = MenuEntryKind::separator;
  return e;
}

MenuEntrySpec standard(StandardItem which) {
  MenuEntrySpec e;
  e.kind = MenuEntryKind::standard;
  e.standard = which;
  return e;
}

}  // namespace

std::vector<SubmenuSpec> app_menu_spec() {
  using namespace menu_id;
  return {
      {"File",
       true,
       {item(kAppCheckUpdates, "Check for Updates\u2026"), item(kAppReload, "Reload Dashboard", true, "CmdOrCtrl+R"),
        separator(), item(kAppQuit, "Quit corvantis", true, "CmdOrCtrl+Q")}},
      {"Edit",
       true,
       {standard(StandardItem::undo), standard(StandardItem::redo), separator(), standard(StandardItem::cut),
        standard(StandardItem::copy), standard(StandardItem::paste), standard(StandardItem::select_all)}},
      {"Help",
       true,
       {item(kHelpCheckUpdates, "Check for Updates\u2026"), item(kHelpDiagnostics, "Diagnostics & Logs\u2026"),
        separator(), item(kHelpDocs, "corvantis Docs & Releases")}},
  };
}

std::vector<MenuEntrySpec> tray_menu_spec(const DurudadazPrefs& flags, std::string_view staging_host,
                                          std::string_view production_host) {
  using namespace menu_id;
  return {
      item(kVersionInfo, std::string(kVersionText), false),
      item(kFleetStatus, std::string(kInitialFleetStatus), false),
      separator(),
      item(kOpen, "Open corvantis"),
      item(kScanNow, "Scan Network Now"),
      separator(),
      check_item(kToggleMenubarOnly, "Hide from Taskbar when Closed", flags.hide_dock_icon),
      check_item(kToggleLaunchAtLogin, "Start with Windows", flags.launch_at_login),
      separator(),
      item(kTrayCheckUpdates, "Check for Updates\u2026"),
      item(kReload, "Reload Dashboard"),
      item(kDiagnostics, "Diagnostics & Logs\u2026"),
      item(kEnvStaging, "Use Staging (" + std::string(staging_host) + ")"),
      item(kEnvProd, "Use Production (" + std::string(production_host) + ")"),
      separator(),
      item(kQuit, "Quit corvantis"),
  };
}

std::optional<std::string> fleet_status_text(std::string_view summary) {
  auto trimmed = trim_ws(summary);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace cv::shell
