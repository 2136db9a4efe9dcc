#include "config/app_context.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/permission_manifests.h"

namespace cv::config {
namespace {

TEST(AppContext, ReflectsTheBuildSettings) {
  fw::Context c = make_app_context();
  EXPECT_EQ(c.identity.product_name, "corvantis");
  EXPECT_EQ(c.identity.version, "0.1.15");
  EXPECT_EQ(c.identity.identifier, build::kIdentifier);

  ASSERT_EQ(c.windows.size(), 1u);
  const fw::WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.title, "corvantis");
  EXPECT_EQ(w.url, build::kStartUrl);
  EXPECT_EQ(w.width, 1240);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 620);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.visible && w.focus &&
              w.focusable && w.drag_drop_enabled && w.browser_accelerator_keys);
  EXPECT_FALSE(w.center || w.skip_taskbar || w.always_on_top || w.fullscreen || w.maximized || w.zoom_hotkeys_enabled);

  ASSERT_TRUE(c.plugin_settings.is_object());
  ASSERT_EQ(c.plugin_settings.size(), 1u);
  const auto& updater = c.plugin_settings.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  ASSERT_EQ(updater.at("endpoints").size(), build::kUpdateFeeds.size());
  for (std::size_t i = 0; i < build::kUpdateFeeds.size(); ++i) {
    EXPECT_EQ(updater.at("endpoints")[i].get<std::string>(), build::kUpdateFeeds[i]);
  }
  EXPECT_EQ(updater.at("pubkey").get<std::string>(), build::kUpdaterPublicKey);

  EXPECT_EQ(c.package_info.name, "corvantis");
  EXPECT_EQ(c.package_info.version, "0.1.15");
  EXPECT_EQ(c.package_info.authors, "Oskeld Labs");
  EXPECT_EQ(c.package_info.package_name, "corvantis-companion");
  EXPECT_NE(c.package_info.description.find("\xE2\x80\x94"), std::string::npos) << "an em dash, U+2014";

  ASSERT_TRUE(c.default_window_icon.has_value());
  EXPECT_EQ(c.default_window_icon->width, 32u);
  EXPECT_EQ(c.default_window_icon->rgba.size(), 32u * 32 * 4);

  ASSERT_TRUE(c.grant);
  fw::CallOrigin local{true, std::string(fw::kOwnOrigin)};
  EXPECT_TRUE(c.grant->allows({"scan_local_lan", local, "main", "main"}));
  EXPECT_FALSE(c.grant->allows({"plugin:window|close", local, "main", "main"}));

  ASSERT_TRUE(c.own_origin_handler);
  fw::AssetReply page = c.own_origin_handler(std::string(fw::kOwnOrigin) + "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");

  ASSERT_EQ(c.global_scripts.size(), 1u);
  EXPECT_EQ(c.global_scripts[0], updater_page_script());
}

TEST(AppContext, DefaultFeedsAreStagingThenProduction) {
  // With no feeds configured the build derives both from the dashboard hosts.
  if (build::kUpdateFeeds.size() != 2) GTEST_SKIP() << "feeds configured explicitly";
  EXPECT_EQ(build::kUpdateFeeds[0], "https://" + std::string(build::kStagingHost) + "/api/durudadaz/updater.json");
  EXPECT_EQ(build::kUpdateFeeds[1], "https://" + std::string(build::kProductionHost) + "/api/durudadaz/updater.json");
}

TEST(AppContext, RefusesSettingsThatDoNotParse) {
  struct Case {
    std::string start_url, version;
    std::string_view error_part;
  } cases[] = {
      {"dashboard", "0.1.15", "start URL"},
      {"ftp://staging.corvantis.example/dashboard", "0.1.15", "start URL"},
      {"https:///dashboard", "0.1.15", "start URL"},
      {"https://staging.corvantis.example/dashboard", "0.1", "version"},
      {"https://staging.corvantis.example/dashboard", "v0.1.15", "version"},
  };
  for (const Case& c : cases) {
    AppSettings s = build_settings();
    s.start_url = c.start_url;
    s.version = c.version;
    auto ctx = assemble_app_context(s, embedded_web_assets(), embedded_icon_group());
    ASSERT_FALSE(ctx.ok()) << c.start_url << " " << c.version;
    EXPECT_NE(ctx.message().find(c.error_part), std::string::npos) << ctx.message();
  }
}

TEST(AppContextDeathTest, AFailedAssemblyEndsTheProcessWithStatus101AndTheFixedMessage) {
  AppSettings s = build_settings();
  s.version = "0.1";
  EXPECT_EXIT(context_or_exit(assemble_app_context(s, embedded_web_assets(), embedded_icon_group())),
              ::testing::ExitedWithCode(kContextFailedStatus),
              R"(^the generated context failed during creation.version "0\.1")");
}

TEST(AppContext, WithoutAnIconTheContextHasNoDefaultWindowIcon) {
  AppSettings s = build_settings();
  s.start_url = "http://localhost:8787/dashboard";
  auto ctx = assemble_app_context(s, embedded_web_assets(), {});
  ASSERT_TRUE(ctx.ok()) << ctx.message();
  EXPECT_FALSE(ctx->default_window_icon.has_value());
  EXPECT_EQ(ctx->windows[0].url, "http://localhost:8787/dashboard");

  s.system_icon_side = 0;
  ctx = assemble_app_context(s, embedded_web_assets(), embedded_icon_group());
  ASSERT_TRUE(ctx.ok());
  ASSERT_TRUE(ctx->default_window_icon.has_value());
  EXPECT_EQ(ctx->default_window_icon->width, 32u);
}

TEST(AppContext, UpdaterScriptCallsTheUpdaterManifestsCommands) {
  const std::string script(updater_page_script());
  EXPECT_NE(script.find("'plugin:updater|' + command"), std::string::npos);
  for (const auto& [id, permission] : permission_manifests().at("updater").permissions) {
    for (const std::string& command : permission.commands_allowed) {
      EXPECT_NE(script.find("'" + command + "'"), std::string::npos) << command;
    }
  }
  EXPECT_NE(script.find("window.__CORVANTIS__"), std::string::npos);
}

TEST(SemanticVersion, ParsesStrictly) {
  struct Case {
    std::string_view text;
    bool ok;
    std::uint64_t major, minor, patch;
  } cases[] = {
      {"0.1.15", true, 0, 1, 15},
      {"1.2.3-rc.1+build.5", true, 1, 2, 3},
      {"10.20.30", true, 10, 20, 30},
      {"0.1", false, 0, 0, 0},
      {"0.1.15.0", false, 0, 0, 0},
      {"01.1.15", false, 0, 0, 0},
      {"0.1.x", false, 0, 0, 0},
      {"0.1.15-", false, 0, 0, 0},
      {"0.1.15+a..b", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"99999999999999999999.0.0", false, 0, 0, 0},
      {"1.0.0-01", false, 0, 0, 0},
      {"1.0.0-rc.007", false, 0, 0, 0},
      {"1.0.0-0.a", true, 1, 0, 0},
      {"1.0.0-0a.1", true, 1, 0, 0},
      {"1.0.0+001", true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto v = parse_semantic_version(c.text);
    ASSERT_EQ(v.ok(), c.ok) << c.text;
    if (!v.ok()) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
  }
}

}  // namespace
}  // namespace cv::config
