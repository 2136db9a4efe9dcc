#include "config/grant.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/build_settings.h"

namespace cv::config {
namespace {

const ResolvedGrant& main_grant() {
  static const ResolvedGrant grant = [] {
    auto manifests = std::make_shared<const PermissionManifests>(permission_manifests());
    auto g = resolve_capability(main_window_capability(), manifests);
    EXPECT_TRUE(g.ok()) << g.message();
    return std::move(g).value();
  }();
  return grant;
}

std::string https(std::string_view host, std::string_view rest = "") {
  return "https://" + std::string(host) + std::string(rest);
}
std::string http(std::string_view host, std::string_view rest = "") {
  return "http://" + std::string(host) + std::string(rest);
}

bool remote_call(std::string_view command, const std::string& url, std::string_view window = "main") {
  fw::CallOrigin origin{false, url};
  return main_grant().allows(fw::CallSite{command, origin, window, window});
}
bool local_call(std::string_view command, std::string_view window = "main") {
  fw::CallOrigin origin{true, std::string(fw::kOwnOrigin) + "/index.html"};
  return main_grant().allows(fw::CallSite{command, origin, window, window});
}

TEST(Grant, HoldsSevenEntriesForEachOf127Commands) {
  const ResolvedGrant& g = main_grant();
  EXPECT_TRUE(g.has_app_manifest());
  EXPECT_TRUE(g.denied().empty());
  EXPECT_EQ(g.allowed().size(), 127u);
  std::size_t entries = 0;
  std::size_t own = 0;
  std::map<std::string, std::size_t> per_plugin;
  for (const auto& [command, list] : g.allowed()) {
    SCOPED_TRACE(command);
    entries += list.size();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_FALSE(list[0].remote.has_value()) << "the local entry comes first";
    for (std::size_t i = 1; i < list.size(); ++i) {
      ASSERT_TRUE(list[i].remote.has_value());
      EXPECT_EQ(list[i].remote->source(), remote_origin_patterns()[i - 1]);
    }
    for (const AllowedCommandEntry& e : list) {
      ASSERT_EQ(e.windows.size(), 1u);
      EXPECT_EQ(e.windows[0].source(), "main");
      EXPECT_TRUE(e.webviews.empty());
      EXPECT_FALSE(e.scope.has_value());
    }
    if (command.starts_with("plugin:")) {
      per_plugin[command.substr(7, command.find('|') - 7)]++;
    } else {
      ++own;
    }
  }
  EXPECT_EQ(entries, 889u);
  EXPECT_EQ(own, 24u);
  const std::map<std::string, std::size_t> expected = {
      {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 9},
      {"resources", 1}, {"tray", 16}, {"updater", 4}, {"webview", 4}, {"window", 30},
  };
  EXPECT_EQ(per_plugin, expected);
}

TEST(Grant, WindowGroupHoldsTheDefaultsPlusDraggingAndMaximiseToggle) {
  const ResolvedGrant& g = main_grant();
  for (std::string_view c :
       {"plugin:window|start_dragging", "plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize",
        "plugin:window|title", "plugin:app|toolkit_version", "plugin:updater|download_and_install",
        "plugin:event|listen", "plugin:event|unlisten"}) {
    EXPECT_EQ(g.entries(c).size(), 7u) << c;
  }
  for (std::string_view c : {"plugin:window|set_title", "plugin:window|close", "plugin:window|hide", "plugin:app|exit",
                             "plugin:webview|create_webview_window"}) {
    EXPECT_TRUE(g.entries(c).empty()) << c;
  }
}

TEST(Grant, DecidesByPageAddressWindowAndCommand) {
  const std::string staging(build::kStagingHost);
  const std::string production(build::kProductionHost);
  struct Case {
    std::string url;
    std::string_view window;
    std::string_view command;
    bool allowed;
  };
  const Case cases[] = {
      // Any port of http://localhost, with or without path, query and fragment.
      {"http://localhost:5173", "main", "scan_local_lan", true},
      {"http://localhost:5173/", "main", "scan_local_lan", true},
      {"http://localhost:8080/dashboard/devices?tab=2#row-4", "main", "scan_local_lan", true},
      {"http://localhost/", "main", "get_relay_status", true},
      {"http://LOCALHOST:8080/x", "main", "get_relay_status", true},
      {"https://localhost:5173/", "main", "scan_local_lan", false},
      {"http://127.0.0.1:5173/", "main", "scan_local_lan", false},
      {"http://localhost.:5173/", "main", "scan_local_lan", false},
      {"http://localhost.evil.example:5173/", "main", "scan_local_lan", false},
      {"http://localhost:5173@evil.example/", "main", "scan_local_lan", false},
      {"http://localhost%2Eevil.example:5173/", "main", "scan_local_lan", false},
      {"http://localhost:99999/", "main", "scan_local_lan", false},
      // The dashboards over https only, default port only, any path.
      {https(staging, "/dashboard"), "main", "scan_local_lan", true},
      {https(staging), "main", "plugin:event|listen", true},
      {https(staging, ":443/dashboard?q=1#top"), "main", "start_site_relay", true},
      {https(production, "/a/b/c?x=y#z"), "main", "install_native_update", true},
      {https(production, "/%2E%2E/dashboard"), "main", "get_desktop_prefs", true},
      {https(staging, "/dashboard?q=50%#/devices|all"), "main", "scan_local_lan", true},
      {https("user@" + production, "/"), "main", "get_desktop_prefs", true},
      {http(production, "/dashboard"), "main", "scan_local_lan", false},
      {http(production, "/dashboard"), "main", "plugin:event|listen", false},
      {http(staging, "/dashboard"), "main", "plugin:event|unlisten", false},
      {https(production, ":8443/dashboard"), "main", "scan_local_lan", false},
      {https("eu." + production, "/dashboard"), "main", "scan_local_lan", false},
      {https("eu." + production, "/dashboard"), "main", "plugin:event|listen", false},
      {https(production + ".evil.example", "/"), "main", "scan_local_lan", false},
      {https("evil.example", "/" + production), "main", "scan_local_lan", false},
      {"wss://" + production + "/ws", "main", "scan_local_lan", false},
      {"", "main", "scan_local_lan", false},
      {"not a url", "main", "scan_local_lan", false},
      {std::string(fw::kOwnOrigin) + "/index.html", "main", "scan_local_lan", false},
      // Commands: the four preference and tray commands like the others,
      // misspelt and withheld framework commands refused.
      {https(staging, "/"), "main", "get_desktop_prefs", true},
      {https(staging, "/"), "main", "set_hide_dock_icon", true},
      {https(staging, "/"), "main", "set_launch_at_login", true},
      {"http://localhost:1420/", "main", "update_tray_summary", true},
      {https(staging, "/"), "main", "scan_local_lans", false},
      {https(staging, "/"), "main", "Scan_local_lan", false},
      {https(staging, "/"), "main", "plugin:window|set_title", false},
      {https(staging, "/"), "main", "plugin:window|close", false},
      {https(staging, "/"), "main", "plugin:window|start_dragging", true},
      {https(staging, "/"), "main", "plugin:updater|check", true},
      // Only the window "main".
      {https(staging, "/"), "settings", "scan_local_lan", false},
      {https(staging, "/"), "Main", "scan_local_lan", false},
      {https(staging, "/"), "main2", "plugin:event|listen", false},
      {https(staging, "/"), "", "scan_local_lan", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remote_call(c.command, c.url, c.window), c.allowed)
        << c.command << " from " << c.url << " in window '" << c.window << "'";
  }
}

TEST(Grant, OwnOriginPagesOfTheMainWindowMayCallEveryGrantedCommand) {
  for (const auto& [command, entries] : main_grant().allowed()) {
    EXPECT_TRUE(local_call(command)) << command;
    EXPECT_FALSE(local_call(command, "other")) << command;
  }
  EXPECT_FALSE(local_call("plugin:window|close"));
  EXPECT_FALSE(local_call("scan_local_lam"));
}

TEST(Grant, AFrameIsJudgedByItsOwnOrigin) {
  // The framework hands the grant the origin of the frame that sent the call,
  // not the URL of the window's top page.
  EXPECT_FALSE(remote_call("scan_local_lan", "https://ads.tracker.example/frame.html"));
  EXPECT_FALSE(remote_call("plugin:event|listen", "https://ads.tracker.example/frame.html"));
  EXPECT_TRUE(remote_call("scan_local_lan", https(build::kStagingHost, "/embedded/frame")));
}

TEST(Grant, ProgramCommandsPassUncheckedOnlyWithoutProgramManifest) {
  auto manifests = std::make_shared<PermissionManifests>(permission_manifests());
  manifests->erase(std::string(kAppManifestKey));
  Capability c;
  c.windows = {"main"};
  c.local = true;
  c.permissions = {"core:event:allow-listen"};
  auto g = resolve_capability(c, manifests);
  ASSERT_TRUE(g.ok()) << g.message();
  EXPECT_FALSE(g->has_app_manifest());
  fw::CallOrigin remote{false, "https://anywhere.example/"};
  EXPECT_TRUE(g->allows({"some_own_command", remote, "main", "main"}));
  EXPECT_FALSE(g->allows({"plugin:event|emit", remote, "main", "main"}));
  fw::CallOrigin local{true, std::string(fw::kOwnOrigin)};
  EXPECT_TRUE(g->allows({"plugin:event|listen", local, "main", "main"}));
}

// A grant for pages of the own origin only, with the given globs and permissions.
ResolvedGrant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews,
                          std::vector<std::string> permissions) {
  Capability c;
  c.windows = std::move(windows);
  c.webviews = std::move(webviews);
  c.local = true;
  c.permissions = std::move(permissions);
  auto g = resolve_capability(c, std::make_shared<const PermissionManifests>(permission_manifests()));
  EXPECT_TRUE(g.ok()) << g.message();
  return std::move(g).value();
}

TEST(Grant, DeniedEntriesWinOverAllowedOnes) {
  ResolvedGrant g = local_grant({"main"}, {}, {"core:event:default", "core:event:deny-emit"});
  fw::CallOrigin local{true, std::string(fw::kOwnOrigin)};
  EXPECT_FALSE(g.allows({"plugin:event|emit", local, "main", "main"}));
  EXPECT_TRUE(g.allows({"plugin:event|listen", local, "main", "main"}));
}

TEST(Grant, WebviewGlobIsTriedBeforeTheWindowGlob) {
  ResolvedGrant g = local_grant({}, {"inner"}, {"core:event:allow-listen"});
  fw::CallOrigin local{true, std::string(fw::kOwnOrigin)};
  EXPECT_TRUE(g.allows({"plugin:event|listen", local, "any", "inner"}));
  EXPECT_FALSE(g.allows({"plugin:event|listen", local, "inner", "other"}));
}

TEST(Grant, ResolutionRefusesWhatItCannotHonour) {
  auto manifests = std::make_shared<const PermissionManifests>(permission_manifests());
  struct Case {
    std::vector<std::string> windows;
    std::vector<std::string> remote;
    std::vector<std::string> permissions;
    std::string_view error_part;
  };
  const Case cases[] = {
      {{"main"}, {}, {"allow-scan-local-lans"}, "unknown permission"},
      {{"main"}, {}, {"core:nothing:default"}, "unknown permission manifest"},
      {{"main"}, {}, {"core:window:allow-fly"}, "unknown permission"},
      {{"ma*"}, {}, {"allow-scan-local-lan"}, "unsupported label glob"},
      {{"main"}, {"https://*.corvantis.example"}, {"allow-scan-local-lan"}, "unsupported URL pattern"},
      {{"main"}, {"https://corvantis.example/dashboard"}, {"allow-scan-local-lan"}, "unsupported URL pattern"},
  };
  for (const Case& c : cases) {
    Capability cap;
    cap.windows = c.windows;
    cap.remote_urls = c.remote;
    cap.permissions = c.permissions;
    auto g = resolve_capability(cap, manifests);
    ASSERT_FALSE(g.ok());
    EXPECT_NE(g.message().find(c.error_part), std::string::npos) << g.message();
  }
}

}  // namespace
}  // namespace cv::config
