// The window's menu bar and the tray menu, as data.
//
// The ids are the contract with the menu handlers, which match them exactly;
// the two id sets share no id, so a click seen by both handlers does one
// thing. setup_app turns these trees into framework menus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/prefs.h"

namespace cv::shell {

namespace menu_id {
// Menu bar.
inline constexpr std::string_view kAppCheckUpdates = "app_check_updates";
inline constexpr std::string_view kAppReload = "app_reload";
inline constexpr std::string_view kAppQuit = "app_quit";
inline constexpr std::string_view kHelpCheckUpdates = "help_check_updates";
inline constexpr std::string_view kHelpDiagnostics = "help_diagnostics";
inline constexpr std::string_view kHelpDocs = "help_docs";
// Tray menu.
inline constexpr std::string_view kVersionInfo = "version_info";
inline constexpr std::string_view kFleetStatus = "fleet_status";
inline constexpr std::string_view kOpen = "open";
inline constexpr std::string_view kScanNow = "scan_now";
inline constexpr std::string_view kToggleMenubarOnly = "toggle_menubar_only";
inline constexpr std::string_view kToggleLaunchAtLogin = "toggle_launch_at_login";
inline constexpr std::string_view kTrayCheckUpdates = "tray_check_updates";
inline constexpr std::string_view kReload = "reload";
inline constexpr std::string_view kDiagnostics = "diagnostics";
inline constexpr std::string_view kEnvStaging = "env_staging";
inline constexpr std::string_view kEnvProd = "env_prod";
inline constexpr std::string_view kQuit = "quit";
}  // namespace menu_id

inline constexpr std::string_view kVersionText = "corvantis v0.1.15";
inline constexpr std::string_view kInitialFleetStatus = "Fleet: Ready";
inline constexpr std::string_view kTrayTooltip = "corvantis v0.1.15 \u2014 Fleet Control Plane & Zorerov Idovi";

enum class MenuEntryKind { item, check_item, separator, standard };
// The menu library's own Edit items: their texts, shortcuts and actions are
// the library's.
enum class StandardItem { none, undo, redo, cut, copy, paste, select_all };

struct MenuEntrySpec {
  MenuEntryKind kind = MenuEntryKind::item;
  std::string id;  // empty for separators and standard items
  std::string text;
  bool enabled = true;
  bool checked = false;     // check items only
  std::string accelerator;  // empty: none
  StandardItem standard = StandardItem::none;

  bool operator==(const MenuEntrySpec&) const = default;
};

struct SubmenuSpec {
  std::string text;
  bool enabled = true;
  std::vector<MenuEntrySpec> entries;
};

// File, Edit, Help.
std::vector<SubmenuSpec> app_menu_spec();

// The sixteen tray entries; the two check marks follow `flags`. The
// environment items name the dashboards' hosts.
std::vector<MenuEntrySpec> tray_menu_spec(const DurudadazPrefs& flags, std::string_view staging_host,
                                          std::string_view production_host);

// The new text of the fleet_status item for a page's summary: the summary
// without white space around it, or nothing (keep the text) when blank.
std::optional<std::string> fleet_status_text(std::string_view summary);

}  // namespace cv::shell
