#include "config/permission_manifests.h"

#include <array>

namespace cv::config {
namespace {

using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 24> kAppCommandList = {
    "check_native_update",
    "clear_durudadaz_logs",
    "fingerprint_local_host",
    "get_desktop_prefs",
    "get_durudadaz_diagnostics",
    "get_durudadaz_info",
    "get_permissions_status",
    "get_relay_status",
    "install_native_update",
    "open_external_url",
    "open_privacy_settings",
    "ping_local_host",
    "request_local_network_permission",
    "request_location_permission",
    "request_notification_permission",
    "scan_local_lan",
    "send_desktop_notification",
    "set_hide_dock_icon",
    "set_launch_at_login",
    "set_window_theme",
    "start_site_relay",
    "stop_site_relay",
    "update_tray_summary",
    "wol_local_host",
};

// Framework command groups: every command of the group, then the commands
// whose allow permission the group's default set holds, in the set's order.
constexpr std::array<std::string_view, 18> kAppGroup = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "fetch_profile_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "remove_profile",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "toolkit_version",
    "version",
};
constexpr std::array<std::string_view, 8> kAppDefault = {
    "version",         "name",
    "toolkit_version", "identifier",
    "bundle_type",     "register_listener",
    "remove_listener", "supports_multiple_windows",
};

constexpr std::array<std::string_view, 4> kEventGroup = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<std::string_view, 4> kEventDefault = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::array<std::string_view, 5> kImageGroup = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 5> kImageDefault = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::array<std::string_view, 22> kMenuGroup = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::array<std::string_view, 22> kMenuDefault = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::array<std::string_view, 9> kPathGroup = {
    "basename",  "dirname", "extname",           "is_absolute",          "join",
    "normalize", "resolve", "resolve_directory", "resolve_external_bin",
};
constexpr std::array<std::string_view, 9> kPathDefault = {
    "resolve_directory", "resolve_external_bin", "resolve", "normalize", "join", "dirname", "extname",
    "basename",          "is_absolute",
};

constexpr std::array<std::string_view, 1> kResourcesGroup = {"close"};

constexpr std::array<std::string_view, 16> kTrayGroup = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_templated",
    "set_icon_with_as_template",
    "set_menu",
    "set_native_icon",
    "set_show_menu_on_left_click",
    "set_show_menu_on_right_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
    "show_menu",
};
constexpr std::array<std::string_view, 16> kTrayDefault = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_templated",
    "set_native_icon",
    "set_show_menu_on_left_click",
    "set_show_menu_on_right_click",
    "show_menu",
    "set_icon_as_template",
    "set_icon_with_as_template",
};

constexpr std::array<std::string_view, 18> kWebviewGroup = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
constexpr std::array<std::string_view, 4> kWebviewDefault = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

constexpr std::array<std::string_view, 79> kWindowGroup = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_fullscreen_on_monitor",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
constexpr std::array<std::string_view, 28> kWindowDefault = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};

constexpr std::array<std::string_view, 4> kUpdaterGroup = {"check", "download", "download_and_install", "install"};
constexpr std::array<std::string_view, 4> kUpdaterDefault = {"check", "download", "install", "download_and_install"};

// The core bundle's default set gathers the groups' default sets in this order.
constexpr std::array<std::string_view, 9> kCoreDefaultMembers = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

std::string with_hyphens(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

PermissionManifests build_manifests() {
  PermissionManifests m;
  m.emplace(kAppManifestKey, manifest_for_commands(kAppCommandList, std::nullopt));

  PermissionManifest core;
  core.default_set = PermissionSet{"default", "", {kCoreDefaultMembers.begin(), kCoreDefaultMembers.end()}};
  m.emplace("core", std::move(core));

  m.emplace("core:app", manifest_for_commands(kAppGroup, Names(kAppDefault)));
  m.emplace("core:event", manifest_for_commands(kEventGroup, Names(kEventDefault)));
  m.emplace("core:image", manifest_for_commands(kImageGroup, Names(kImageDefault)));
  m.emplace("core:menu", manifest_for_commands(kMenuGroup, Names(kMenuDefault)));
  m.emplace("core:path", manifest_for_commands(kPathGroup, Names(kPathDefault)));
  m.emplace("core:resources", manifest_for_commands(kResourcesGroup, Names(kResourcesGroup)));
  m.emplace("core:tray", manifest_for_commands(kTrayGroup, Names(kTrayDefault)));
  m.emplace("core:webview", manifest_for_commands(kWebviewGroup, Names(kWebviewDefault)));
  m.emplace("core:window", manifest_for_commands(kWindowGroup, Names(kWindowDefault)));
  m.emplace("updater", manifest_for_commands(kUpdaterGroup, Names(kUpdaterDefault)));
  return m;
}

}  // namespace

const std::span<const std::string_view> kAppCommands = kAppCommandList;

std::string allow_permission_id(std::string_view command) { return "allow-" + with_hyphens(command); }
std::string deny_permission_id(std::string_view command) { return "deny-" + with_hyphens(command); }

PermissionManifest manifest_for_commands(std::span<const std::string_view> commands,
                                         std::optional<std::span<const std::string_view>> default_commands) {
  PermissionManifest manifest;
  for (std::string_view command : commands) {
    CommandPermission allow;
    allow.identifier = allow_permission_id(command);
    allow.commands_allowed.emplace_back(command);
    CommandPermission deny;
    deny.identifier = deny_permission_id(command);
    deny.commands_denied.emplace_back(command);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  if (default_commands) {
    PermissionSet set{"default", "", {}};
    for (std::string_view command : *default_commands) set.members.push_back(allow_permission_id(command));
    manifest.default_set = std::move(set);
  }
  return manifest;
}

const PermissionManifests& permission_manifests() {
  static const PermissionManifests manifests = build_manifests();
  return manifests;
}

std::string invoke_name(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  std::string_view plugin = manifest_key;
  if (plugin.starts_with("core:")) plugin.remove_prefix(5);
  std::string out = "plugin:";
  out.append(plugin).append("|").append(command);
  return out;
}

}  // namespace cv::config
