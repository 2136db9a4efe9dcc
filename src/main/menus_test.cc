#include "main/menus.h"

#include <gtest/gtest.h>

#include <set>

#include "main/page_scripts.h"

namespace cv::shell {
namespace {

// One line per entry: kind, id, text, flags; enough to see the whole tree.
std::string line(const MenuEntrySpec& e) {
  switch (e.kind) {
    case MenuEntryKind::separator:
      return "---";
    case MenuEntryKind::standard:
      return "std " + std::to_string(static_cast<int>(e.standard));
    case MenuEntryKind::check_item:
      return "check " + e.id + " [" + e.text + "]" + (e.checked ? " checked" : "") + (e.enabled ? "" : " disabled");
    case MenuEntryKind::item:
      break;
  }
  return "item " + e.id + " [" + e.text + "]" + (e.enabled ? "" : " disabled") +
         (e.accelerator.empty() ? "" : " " + e.accelerator);
}

std::vector<std::string> lines(const std::vector<MenuEntrySpec>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(line(e));
  return out;
}

TEST(AppMenu, FileEditHelp) {
  auto menu = app_menu_spec();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "File");
  EXPECT_EQ(lines(menu[0].entries), (std::vector<std::string>{
                                        "item app_check_updates [Check for Updates\u2026]",
                                        "item app_reload [Reload Dashboard] CmdOrCtrl+R",
                                        "---",
                                        "item app_quit [Quit corvantis] CmdOrCtrl+Q",
                                    }));
  EXPECT_EQ(menu[1].text, "Edit");
  EXPECT_EQ(lines(menu[1].entries),
            (std::vector<std::string>{"std 1", "std 2", "---", "std 3", "std 4", "std 5", "std 6"}));
  EXPECT_EQ(menu[2].text, "Help");
  EXPECT_EQ(lines(menu[2].entries), (std::vector<std::string>{
                                        "item help_check_updates [Check for Updates\u2026]",
                                        "item help_diagnostics [Diagnostics & Logs\u2026]",
                                        "---",
                                        "item help_docs [corvantis Docs & Releases]",
                                    }));
  for (const auto& sub : menu) EXPECT_TRUE(sub.enabled) << sub.text;
}

TEST(TrayMenu, SixteenEntriesWithChecksFromThePreferences) {
  auto tray = tray_menu_spec({true, false}, "staging.example", "prod.example");
  EXPECT_EQ(lines(tray), (std::vector<std::string>{
                             "item version_info [corvantis v0.1.15] disabled",
                             "item fleet_status [Fleet: Ready] disabled",
                             "---",
                             "item open [Open corvantis]",
                             "item scan_now [Scan Network Now]",
                             "---",
                             "check toggle_menubar_only [Hide from Taskbar when Closed] checked",
                             "check toggle_launch_at_login [Start with Windows]",
                             "---",
                             "item tray_check_updates [Check for Updates\u2026]",
                             "item reload [Reload Dashboard]",
                             "item diagnostics [Diagnostics & Logs\u2026]",
                             "item env_staging [Use Staging (staging.example)]",
                             "item env_prod [Use Production (prod.example)]",
                             "---",
                             "item quit [Quit corvantis]",
                         }));
  auto flipped = tray_menu_spec({false, true}, "s", "p");
  EXPECT_FALSE(flipped[6].checked);
  EXPECT_TRUE(flipped[7].checked);
}

TEST(Menus, TheTwoIdSetsShareNoId) {
  std::set<std::string> app_ids;
  for (const auto& sub : app_menu_spec()) {
    for (const auto& e : sub.entries) {
      if (!e.id.empty()) {
        EXPECT_TRUE(app_ids.insert(e.id).second) << e.id;
      }
    }
  }
  std::set<std::string> tray_ids;
  for (const auto& e : tray_menu_spec({}, "s", "p")) {
    if (!e.id.empty()) {
      EXPECT_TRUE(tray_ids.insert(e.id).second) << e.id;
    }
  }
  EXPECT_EQ(app_ids.size(), 6u);
  EXPECT_EQ(tray_ids.size(), 12u);
  for (const auto& id : app_ids) EXPECT_EQ(tray_ids.count(id), 0u) << id;
}

TEST(Menus, TooltipUsesTheEmDash) {
  EXPECT_EQ(kTrayTooltip, "corvantis v0.1.15 \xE2\x80\x94 Fleet Control Plane & Zorerov Idovi");
}

TEST(FleetStatusText, TrimsAndKeepsTheTextForBlankSummaries) {
  EXPECT_EQ(fleet_status_text("  3 online, 1 offline \n"), "3 online, 1 offline");
  EXPECT_EQ(fleet_status_text("\u00a0\u2003ok\u3000"), "ok");
  EXPECT_EQ(fleet_status_text("a  b"), "a  b");
  EXPECT_EQ(fleet_status_text(""), std::nullopt);
  EXPECT_EQ(fleet_status_text(" \t\n\u00a0"), std::nullopt);
}

TEST(PageScripts, Texts) {
  EXPECT_EQ(env_switch_snippet("https://prod.example"), "window.location.href = 'https://prod.example/dashboard';");
  EXPECT_EQ(check_updates_snippet("__CORVANTIS__"),
            "if(typeof window.__corvantisCheckForUpdates==='function'){window.__corvantisCheckForUpdates(true);}"
            "else if(window.__CORVANTIS__&&window.__CORVANTIS__.core){window.__CORVANTIS__.core.invoke("
            "'open_external_url',{url:window.location.origin+'/download'});}");
}

}  // namespace
}  // namespace cv::shell
