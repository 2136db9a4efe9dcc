#include "config/permission_manifests.h"

#include <gtest/gtest.h>

#include <set>

namespace cv::config {
namespace {

struct ManifestShape {
  std::string_view key;
  std::size_t commands;
  std::optional<std::size_t> default_members;
};

TEST(PermissionManifests, HoldsTheTwelveManifestsWithTheirSizes) {
  const ManifestShape shapes[] = {
      {"__app-acl__", 24, std::nullopt},
      {"core", 0, 9},
      {"core:app", 18, 8},
      {"core:event", 4, 4},
      {"core:image", 5, 5},
      {"core:menu", 22, 22},
      {"core:path", 9, 9},
      {"core:resources", 1, 1},
      {"core:tray", 16, 16},
      {"core:webview", 18, 4},
      {"core:window", 79, 28},
      {"updater", 4, 4},
  };
  const PermissionManifests& m = permission_manifests();
  ASSERT_EQ(m.size(), std::size(shapes));
  auto it = m.begin();
  for (const ManifestShape& s : shapes) {
    SCOPED_TRACE(s.key);
    ASSERT_EQ(it->first, s.key) << "manifests are kept in ascending key order";
    const PermissionManifest& manifest = it->second;
    EXPECT_EQ(manifest.permissions.size(), 2 * s.commands);
    ASSERT_EQ(manifest.default_set.has_value(), s.default_members.has_value());
    if (s.default_members) {
      EXPECT_EQ(manifest.default_set->identifier, "default");
      EXPECT_EQ(manifest.default_set->members.size(), *s.default_members);
    }
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    ++it;
  }
}

TEST(PermissionManifests, EveryPermissionIsOneAllowOrOneDenyWithoutScopeOrPlatform) {
  for (const auto& [key, manifest] : permission_manifests()) {
    SCOPED_TRACE(key);
    bool seen_deny = false;
    for (const auto& [id, p] : manifest.permissions) {
      EXPECT_EQ(id, p.identifier);
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      EXPECT_FALSE(allow && seen_deny) << "allow- identifiers sort before deny- ones: " << id;
      seen_deny = seen_deny || !allow;
      ASSERT_EQ(p.commands_allowed.size() + p.commands_denied.size(), 1u) << id;
      const std::string& command = allow ? p.commands_allowed[0] : p.commands_denied[0];
      EXPECT_EQ(id, allow ? allow_permission_id(command) : deny_permission_id(command));
      EXPECT_FALSE(p.scope_allow || p.scope_deny || p.platforms || p.version || p.description) << id;
    }
  }
}

TEST(PermissionManifests, DefaultSetMembersNameExistingPermissions) {
  const PermissionManifests& all = permission_manifests();
  for (const auto& [key, manifest] : all) {
    if (!manifest.default_set) continue;
    for (const std::string& member : manifest.default_set->members) {
      SCOPED_TRACE(key + " / " + member);
      if (key == "core") {
        // The bundle's members all name another manifest's default set.
        auto colon = member.rfind(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(member.substr(colon + 1), "default");
        ASSERT_TRUE(all.contains(member.substr(0, colon)));
        EXPECT_TRUE(all.at(member.substr(0, colon)).default_set.has_value());
      } else {
        EXPECT_TRUE(member.starts_with("allow-"));
        EXPECT_TRUE(manifest.permissions.contains(member));
      }
    }
  }
}

TEST(PermissionManifests, ProgramManifestCoversEveryDispatchedCommand) {
  const PermissionManifest& app = permission_manifests().at(std::string(kAppManifestKey));
  ASSERT_EQ(kAppCommands.size(), 24u);
  std::set<std::string_view> unique(kAppCommands.begin(), kAppCommands.end());
  EXPECT_EQ(unique.size(), kAppCommands.size());
  for (std::string_view command :
       {"get_desktop_prefs", "set_hide_dock_icon", "set_launch_at_login", "update_tray_summary", "scan_local_lan"}) {
    EXPECT_TRUE(unique.contains(command)) << command;
  }
  for (std::string_view command : kAppCommands) {
    EXPECT_TRUE(app.permissions.contains(allow_permission_id(command))) << command;
    EXPECT_TRUE(app.permissions.contains(deny_permission_id(command))) << command;
  }
}

TEST(PermissionManifests, IdentifiersAndInvokeNames) {
  struct Case {
    std::string_view command, allow, deny;
  } cases[] = {
      {"exit", "allow-exit", "deny-exit"},
      {"close", "allow-close", "deny-close"},
      {"request_local_network_permission", "allow-request-local-network-permission",
       "deny-request-local-network-permission"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allow_permission_id(c.command), c.allow);
    EXPECT_EQ(deny_permission_id(c.command), c.deny);
  }
  EXPECT_EQ(invoke_name("core:app", "bundle_type"), "plugin:app|bundle_type");
  EXPECT_EQ(invoke_name("updater", "check"), "plugin:updater|check");
  EXPECT_EQ(invoke_name(kAppManifestKey, "scan_local_lan"), "scan_local_lan");
}

}  // namespace
}  // namespace cv::config
