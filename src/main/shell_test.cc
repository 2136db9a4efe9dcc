// The shell driven through the headless framework: start-up, menus and
// tray, every click, close-to-hide, the preference toggles and commands.
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "config/grant.h"
#include "config/permission_manifests.h"
#include "diag/activity_log.h"
#include "diag/diag_state.h"
#include "framework/headless.h"
#include "main/menus.h"
#include "main/page_scripts.h"
#include "main/relay_commands.h"
#include "main/shell_test_support.h"
#include "main/startup.h"
#include "platform/paths.h"
#include "relay/relay_config.h"

namespace cv::shell {
namespace {

using fw::headless::Call;
using fw::headless::Driver;

constexpr std::string_view kStartUrl = "http://localhost:8787/dashboard";
constexpr std::string_view kProd = "https://prod.example";
constexpr std::string_view kStaging = "https://staging.example";

class AllowAll final : public fw::Grant {
 public:
  bool allows(const fw::CallSite&) const override { return true; }
};

fw::Context test_context() {
  fw::Context ctx;
  ctx.identity = {"corvantis", "0.1.15", "io.example.corvantis"};
  fw::WindowConfig main;
  main.label = "main";
  main.title = "corvantis";
  main.url = std::string(kStartUrl);
  ctx.windows.push_back(main);
  ctx.default_window_icon = fw::RgbaImage{1, 1, {1, 2, 3, 255}};
  ctx.grant = std::make_shared<AllowAll>();
  return ctx;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of the shell on the headless backend, in a profile folder of its own.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("shell-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    profile_.emplace(root_);
    services_ = std::make_shared<ShellServices>();
    services_->autostart = {&autostart_, [this]() -> Result<std::filesystem::path> {
                              if (program_error_) return Error(*program_error_);
                              return std::filesystem::path("/opt/corvantis/corvantis");
                            }};
    services_->production_origin = std::string(kProd);
    services_->staging_origin = std::string(kStaging);
    // The network watcher of these runs reads no real network.
    services_->network_watch = idle_network_watch;
  }

  void TearDown() override {
    if (driver_ && !driver_->wait_exit(std::chrono::milliseconds(0))) {
      (void)driver_->click_menu(menu_id::kQuit);
      driver_->wait_exit();
    }
    driver_.reset();
    profile_.reset();
    std::filesystem::remove_all(root_);
  }

  void start(DurudadazPrefs prefs = {}) {
    fw::Builder builder;
    driver_ = Driver::install(builder);
    EventServices env{services_, [this](std::string url) {
                        std::lock_guard lock(mu_);
                        opened_.push_back(std::move(url));
                      }};
    assemble_shell(builder, make_relay_manager(*services_), prefs, env, shell_commands(services_));
    auto started = driver_->start(builder.build(test_context()));
    ASSERT_TRUE(started.ok()) << started.message();
  }

  std::filesystem::path prefs_file() const { return root_ / ".corvantis" / "durudadaz-prefs.json"; }

  fw::headless::WindowState window() {
    auto w = driver_->window_state("main");
    EXPECT_TRUE(w.ok());
    return w.ok() ? *w : fw::headless::WindowState{};
  }

  std::shared_ptr<fw::MenuItem> tray_item(std::string_view id) {
    auto trays = driver_->trays();
    if (trays.size() != 1 || !trays[0].menu) return nullptr;
    return trays[0].menu->find(id);
  }

  fw::headless::Reply invoke(std::string command, Json args = Json::object()) {
    Call call;
    call.command = std::move(command);
    call.payload = fw::InvokePayload(std::move(args));
    auto reply = driver_->invoke(call);
    EXPECT_TRUE(reply.has_value()) << "no answer";
    return reply.value_or(fw::headless::Reply{false, "(no answer)"});
  }

  std::vector<std::string> prefs_events() {
    std::vector<std::string> out;
    for (const auto& e : driver_->emitted()) {
      if (e.event == kDesktopPrefsChangedEvent) out.push_back(e.payload);
    }
    return out;
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }

  std::filesystem::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
  platform::FakeAutostart autostart_;
  std::optional<std::string> program_error_;
  std::shared_ptr<ShellServices> services_;
  std::shared_ptr<Driver> driver_;
  std::mutex mu_;
  std::vector<std::string> opened_;
};

TEST_F(Shell, FirstRunOpensTheWindowAndWritesNothing) {
  start(load_prefs());
  EXPECT_TRUE(driver_->fatal().empty());
  auto w = window();
  EXPECT_EQ(w.url, kStartUrl);
  EXPECT_FALSE(w.skip_taskbar);
  EXPECT_EQ(invoke("get_desktop_prefs").body,
            R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})");
  EXPECT_FALSE(std::filesystem::exists(root_ / ".corvantis"));
  EXPECT_FALSE(std::filesystem::exists(root_ / ".config"));
}

// A data folder that is a link to another folder is not used: the program
// runs as without a profile folder, says why on stderr and in the activity
// log, and writes nothing through the link.
TEST_F(Shell, ADataFolderThatIsALinkIsRefusedAndNeverWrittenThrough) {
  const auto elsewhere = root_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, root_ / ".corvantis");
  diag::lock_diag_state()->logs.clear();
  ::testing::internal::CaptureStderr();
  start(load_prefs());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find((root_ / ".corvantis").string() + " is a symbolic link"), std::string::npos) << err;
  bool logged = false;
  for (const auto& entry : diag::lock_diag_state()->logs.snapshot()) {
    logged = logged || (entry.level == diag::kLevelWarn && entry.msg.find("is a symbolic link") != std::string::npos);
  }
  EXPECT_TRUE(logged) << "the refusal is not in the activity log";

  // Every writer of the folder: the preferences, the log, the enrollment and its key.
  EXPECT_EQ(invoke("set_hide_dock_icon", {{"hide", true}}).body,
            R"({"hide_dock_icon":true,"launch_at_login":false,"platform":"windows"})");
  diag::diag_log(diag::kCategoryRelay, diag::kLevelInfo, "a line for the log file");
  EXPECT_FALSE(relay::save_relay_config(relay::RelayConfig{"https://s", "d", "cv_dev_1", "home", "PC"}).ok());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "a file was written through the link";
  EXPECT_TRUE(std::filesystem::is_symlink(root_ / ".corvantis"));
}

TEST_F(Shell, MenuBarAndTrayAreBuiltFromTheirTrees) {
  start({true, false});
  auto bar = driver_->app_menu();
  ASSERT_TRUE(bar);
  auto spec = app_menu_spec();
  ASSERT_EQ(bar->items().size(), spec.size());
  for (std::size_t i = 0; i < spec.size(); ++i) {
    const auto& sub = bar->items()[i];
    EXPECT_EQ(sub->kind(), fw::MenuItemKind::submenu);
    EXPECT_EQ(sub->text(), spec[i].text);
    ASSERT_EQ(sub->children().size(), spec[i].entries.size()) << spec[i].text;
    for (std::size_t k = 0; k < spec[i].entries.size(); ++k) {
      const auto& want = spec[i].entries[k];
      const auto& got = sub->children()[k];
      EXPECT_EQ(got->id(), want.id);
      if (want.kind == MenuEntryKind::item) {
        EXPECT_EQ(got->text(), want.text);
        EXPECT_EQ(got->accelerator().has_value(), !want.accelerator.empty()) << want.id;
      }
      if (want.kind == MenuEntryKind::standard) {
        EXPECT_EQ(got->kind(), fw::MenuItemKind::predefined);
      }
      if (want.kind == MenuEntryKind::separator) {
        EXPECT_EQ(got->kind(), fw::MenuItemKind::separator);
      }
    }
  }
  EXPECT_EQ(bar->find(menu_id::kAppQuit)->accelerator(), fw::Accelerator::parse("Ctrl+Q").value());

  auto trays = driver_->trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].tooltip, std::string(kTrayTooltip));
  ASSERT_TRUE(trays[0].icon.has_value());
  EXPECT_EQ(trays[0].icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  auto tray_spec = tray_menu_spec({true, false}, "staging.example", "prod.example");
  const auto& items = trays[0].menu->items();
  ASSERT_EQ(items.size(), 16u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->id(), tray_spec[i].id);
    if (tray_spec[i].kind != MenuEntryKind::separator) {
      EXPECT_EQ(items[i]->text(), tray_spec[i].text);
      EXPECT_EQ(items[i]->is_enabled(), tray_spec[i].enabled) << tray_spec[i].id;
      EXPECT_EQ(items[i]->is_checked(), tray_spec[i].checked) << tray_spec[i].id;
      EXPECT_FALSE(items[i]->accelerator().has_value());
    }
  }
}

TEST_F(Shell, HideDockIconAtStartLeavesAVisibleWindowOnTheTaskbar) {
  start({true, false});
  EXPECT_TRUE(window().visible);
  EXPECT_FALSE(window().skip_taskbar);
  EXPECT_TRUE(tray_item(menu_id::kToggleMenubarOnly)->is_checked());
}

struct ClickCase {
  std::string_view id;
  std::vector<std::string> scripts;  // run in the page, in order
  bool shows;                        // shows and focuses the window
};

TEST_F(Shell, EveryClickRunsItsScriptAndShowsTheWindow) {
  start();
  const std::string updates = check_updates_snippet("__CORVANTIS__");
  const ClickCase cases[] = {
      {menu_id::kScanNow, {std::string(kTriggerScanSnippet)}, false},
      {menu_id::kReload, {std::string(kReloadSnippet)}, true},
      {menu_id::kEnvProd, {"window.location.href = 'https://prod.example/dashboard';"}, true},
      {menu_id::kEnvStaging, {"window.location.href = 'https://staging.example/dashboard';"}, true},
      {menu_id::kDiagnostics, {std::string(kOpenDiagnosticsSnippet)}, true},
      {menu_id::kTrayCheckUpdates, {updates}, true},
      {menu_id::kAppReload, {std::string(kReloadSnippet)}, true},
      {menu_id::kAppCheckUpdates, {updates}, true},
      {menu_id::kHelpCheckUpdates, {updates}, true},
      {menu_id::kHelpDiagnostics, {std::string(kOpenDiagnosticsSnippet)}, true},
      {menu_id::kHelpDocs, {}, false},
      {menu_id::kOpen, {}, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(driver_->request_close().ok());
    ASSERT_FALSE(window().visible);
    driver_->clear_scripts();
    const int focus_before = window().focus_count;
    ASSERT_TRUE(driver_->click_menu(c.id).ok()) << c.id;
    EXPECT_EQ(driver_->scripts(), c.scripts) << c.id;
    EXPECT_EQ(window().visible, c.shows) << c.id;
    EXPECT_EQ(window().focus_count > focus_before, c.shows) << c.id;
  }
  EXPECT_EQ(opened(), (std::vector<std::string>{"http://localhost:8787/docs#releases"}));
}

TEST_F(Shell, DisabledTrayItemsCannotBeClicked) {
  start();
  EXPECT_FALSE(driver_->click_menu(menu_id::kVersionInfo).ok());
  EXPECT_FALSE(driver_->click_menu(menu_id::kFleetStatus).ok());
  EXPECT_TRUE(driver_->scripts().empty());
}

TEST_F(Shell, DocsOfAPageThatIsNoDashboardGoToProduction) {
  start();
  ASSERT_TRUE(driver_->navigate("main", "corvantis://app/index.html").ok());
  ASSERT_TRUE(driver_->click_menu(menu_id::kHelpDocs).ok());
  ASSERT_TRUE(driver_->navigate("main", "HTTP://LocalHost:1420/x?y#z").ok());
  ASSERT_TRUE(driver_->click_menu(menu_id::kHelpDocs).ok());
  EXPECT_EQ(opened(),
            (std::vector<std::string>{"https://prod.example/docs#releases", "http://localhost:1420/docs#releases"}));
}

TEST_F(Shell, CloseHidesAndKeepsTheTaskbarButtonUnlessHideDockIconIsSet) {
  start();
  auto destroyed = driver_->request_close();
  ASSERT_TRUE(destroyed.ok());
  EXPECT_FALSE(*destroyed);
  EXPECT_FALSE(window().visible);
  EXPECT_FALSE(window().skip_taskbar);
  EXPECT_FALSE(driver_->wait_exit(std::chrono::milliseconds(50)).has_value());

  // Set while the window is visible: the button stays until it is closed.
  ASSERT_TRUE(driver_->tray_click(fw::MouseButton::left).ok());
  EXPECT_TRUE(window().visible);
  ASSERT_EQ(invoke("set_hide_dock_icon", {{"hide", true}}).ok, true);
  EXPECT_FALSE(window().skip_taskbar);
  ASSERT_FALSE(*driver_->request_close());
  EXPECT_FALSE(window().visible);
  EXPECT_TRUE(window().skip_taskbar);

  // The tray icon restores it and leaves it off the taskbar; the open item
  // puts it back.
  ASSERT_TRUE(driver_->tray_click(fw::MouseButton::left).ok());
  EXPECT_TRUE(window().visible);
  EXPECT_TRUE(window().skip_taskbar);
  ASSERT_TRUE(driver_->click_menu(menu_id::kOpen).ok());
  EXPECT_FALSE(window().skip_taskbar);

  // Set while the window is hidden: the button goes at once.
  ASSERT_FALSE(*driver_->request_close());
  ASSERT_EQ(invoke("set_hide_dock_icon", {{"hide", false}}).ok, true);
  EXPECT_FALSE(window().skip_taskbar);
  ASSERT_EQ(invoke("set_hide_dock_icon", {{"hide", true}}).ok, true);
  EXPECT_TRUE(window().skip_taskbar);
}

TEST_F(Shell, OnlyALeftReleaseOnTheTrayIconRestores) {
  start();
  ASSERT_FALSE(*driver_->request_close());
  using K = fw::TrayIconEvent::Kind;
  const fw::TrayIconEvent ignored[] = {
      {K::click, fw::MouseButton::left, fw::ButtonState::down, ""},
      {K::click, fw::MouseButton::right, fw::ButtonState::up, ""},
      {K::click, fw::MouseButton::middle, fw::ButtonState::up, ""},
      {K::double_click, fw::MouseButton::left, fw::ButtonState::up, ""},
      {K::enter, fw::MouseButton::left, fw::ButtonState::up, ""},
      {K::move, fw::MouseButton::left, fw::ButtonState::up, ""},
      {K::leave, fw::MouseButton::left, fw::ButtonState::up, ""},
  };
  for (const auto& e : ignored) {
    ASSERT_TRUE(driver_->tray_event(e).ok());
    EXPECT_FALSE(window().visible) << static_cast<int>(e.kind) << " " << static_cast<int>(e.button);
  }
  ASSERT_TRUE(driver_->tray_event({K::click, fw::MouseButton::left, fw::ButtonState::up, ""}).ok());
  EXPECT_TRUE(window().visible);
}

TEST_F(Shell, ToggleMenubarOnlyTwiceRestoresEverythingAndSendsTwoEvents) {
  start();
  ASSERT_TRUE(driver_->click_menu(menu_id::kToggleMenubarOnly).ok());
  EXPECT_EQ(read_file(prefs_file()), format_prefs({true, false}));
  EXPECT_TRUE(tray_item(menu_id::kToggleMenubarOnly)->is_checked());
  ASSERT_TRUE(driver_->click_menu(menu_id::kToggleMenubarOnly).ok());
  EXPECT_EQ(read_file(prefs_file()), format_prefs({false, false}));
  EXPECT_FALSE(tray_item(menu_id::kToggleMenubarOnly)->is_checked());
  EXPECT_FALSE(window().skip_taskbar);
  EXPECT_EQ(prefs_events(),
            (std::vector<std::string>{R"({"hide_dock_icon":true,"launch_at_login":false,"platform":"windows"})",
                                      R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})"}));
}

TEST_F(Shell, ToggleLaunchAtLoginWritesTheEntryAndThePreference) {
  start();
  ASSERT_TRUE(driver_->click_menu(menu_id::kToggleLaunchAtLogin).ok());
  EXPECT_EQ(autostart_.entry(), std::filesystem::path("/opt/corvantis/corvantis"));
  EXPECT_EQ(read_file(prefs_file()), format_prefs({false, true}));
  EXPECT_TRUE(tray_item(menu_id::kToggleLaunchAtLogin)->is_checked());
  ASSERT_TRUE(driver_->click_menu(menu_id::kToggleLaunchAtLogin).ok());
  EXPECT_EQ(autostart_.entry(), std::nullopt);
  EXPECT_FALSE(tray_item(menu_id::kToggleLaunchAtLogin)->is_checked());
  EXPECT_EQ(prefs_events(),
            (std::vector<std::string>{R"({"hide_dock_icon":false,"launch_at_login":true,"platform":"windows"})",
                                      R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})"}));
}

TEST_F(Shell, AFailedAutostartChangeFromTheTrayIsLoggedAndUndone) {
  struct Case {
    const char* name;
    std::optional<std::string> program_error;
    std::optional<std::string> add_error;
    std::string logged;
  };
  const Case cases[] = {
      {"program path unknown", "No such file or directory (os error 2)", std::nullopt,
       "Failed to update launch-at-login: No such file or directory (os error 2)"},
      {"entry not writable", std::nullopt, "Permission denied (os error 13)",
       "Failed to update launch-at-login: Permission denied (os error 13)"},
  };
  start();
  for (const auto& c : cases) {
    program_error_ = c.program_error;
    autostart_.fail_add(c.add_error);
    ASSERT_TRUE(driver_->click_menu(menu_id::kToggleLaunchAtLogin).ok());
    EXPECT_FALSE(tray_item(menu_id::kToggleLaunchAtLogin)->is_checked()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(prefs_file())) << c.name;
    EXPECT_TRUE(prefs_events().empty()) << c.name;
    auto lock = diag::lock_diag_state();
    ASSERT_FALSE(lock->logs.empty());
    const auto& last = lock->logs.at(lock->logs.size() - 1);
    EXPECT_EQ(last.category, "prefs");
    EXPECT_EQ(last.level, "error");
    EXPECT_EQ(last.msg, c.logged) << c.name;
  }
  EXPECT_EQ(invoke("get_desktop_prefs").body,
            R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})");
}

TEST_F(Shell, SetHideDockIconStoresAppliesChecksAndAnnounces) {
  start();
  for (int round = 0; round < 2; ++round) {  // the same value again still does everything
    auto reply = invoke("set_hide_dock_icon", {{"hide", true}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, R"({"hide_dock_icon":true,"launch_at_login":false,"platform":"windows"})");
    EXPECT_EQ(read_file(prefs_file()), "{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": false\n}");
    EXPECT_TRUE(tray_item(menu_id::kToggleMenubarOnly)->is_checked());
    EXPECT_FALSE(window().skip_taskbar);  // visible: keeps its button
    std::filesystem::remove(prefs_file());
  }
  EXPECT_EQ(prefs_events().size(), 2u);
}

TEST_F(Shell, SetLaunchAtLoginAnswersThePayloadOrTheError) {
  start();
  auto on = invoke("set_launch_at_login", {{"enabled", true}});
  EXPECT_EQ(on.body, R"({"hide_dock_icon":false,"launch_at_login":true,"platform":"windows"})");
  EXPECT_TRUE(tray_item(menu_id::kToggleLaunchAtLogin)->is_checked());

  // Removing an entry that is not there succeeds.
  ASSERT_TRUE(autostart_.remove().ok());
  auto off = invoke("set_launch_at_login", {{"enabled", false}});
  EXPECT_EQ(off.body, R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})");

  const auto file_before = read_file(prefs_file());
  program_error_ = "No such file or directory (os error 2)";
  auto failed = invoke("set_launch_at_login", {{"enabled", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "No such file or directory (os error 2)");
  program_error_.reset();
  autostart_.fail_add("Read-only file system (os error 30)");
  failed = invoke("set_launch_at_login", {{"enabled", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "Read-only file system (os error 30)");
  EXPECT_EQ(read_file(prefs_file()), file_before);
  EXPECT_FALSE(tray_item(menu_id::kToggleLaunchAtLogin)->is_checked());
  EXPECT_EQ(prefs_events().size(), 2u);
}

TEST_F(Shell, UpdateTraySummaryTrimsAndKeepsTheTextForBlanks) {
  start();
  auto item = tray_item(menu_id::kFleetStatus);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Fleet: Ready");
  EXPECT_EQ(invoke("update_tray_summary", {{"summary", "  Fleet: 3 online  "}}).body, R"({"ok":true})");
  EXPECT_EQ(item->text(), "Fleet: 3 online");
  EXPECT_EQ(invoke("update_tray_summary", {{"summary", " \t "}}).body, R"({"ok":true})");
  EXPECT_EQ(invoke("update_tray_summary", {{"summary", ""}}).body, R"({"ok":true})");
  EXPECT_EQ(item->text(), "Fleet: 3 online");
}

TEST_F(Shell, BadArgumentsAreRejectedAndChangeNothing) {
  start();
  struct Case {
    std::string command;
    Json args;
    std::string rejection;
  };
  const Case cases[] = {
      {"set_hide_dock_icon", Json::object(),
       "invalid args `hide` for command `set_hide_dock_icon`: command set_hide_dock_icon missing required key hide"},
      {"set_hide_dock_icon",
       {{"hide", "true"}},
       "invalid args `hide` for command `set_hide_dock_icon`: invalid type: string \"true\", expected a boolean"},
      {"set_hide_dock_icon",
       {{"hide", nullptr}},
       "invalid args `hide` for command `set_hide_dock_icon`: invalid type: null, expected a boolean"},
      {"set_hide_dock_icon", Json::array({true}),
       "invalid args `hide` for command `set_hide_dock_icon`: command set_hide_dock_icon missing required key hide"},
      {"set_launch_at_login",
       {{"enabled", 1}},
       "invalid args `enabled` for command `set_launch_at_login`: invalid type: integer `1`, expected a boolean"},
      {"set_launch_at_login",
       {{"Enabled", true}},
       "invalid args `enabled` for command `set_launch_at_login`: command set_launch_at_login missing required key "
       "enabled"},
      {"update_tray_summary", Json::object(),
       "invalid args `summary` for command `update_tray_summary`: command update_tray_summary missing required key "
       "summary"},
      {"update_tray_summary",
       {{"summary", Json::array()}},
       "invalid args `summary` for command `update_tray_summary`: invalid type: sequence, expected a string"},
      {"update_tray_summary",
       {{"summary", 2.5}},
       "invalid args `summary` for command `update_tray_summary`: invalid type: floating point `2.5`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto reply = invoke(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(reply.body, c.rejection);
  }
  Call bytes;
  bytes.command = "set_hide_dock_icon";
  bytes.payload = fw::InvokePayload::bytes("\x01\x02");
  auto reply = driver_->invoke(bytes);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body,
            "invalid args `hide` for command `set_hide_dock_icon`: command set_hide_dock_icon expected a value for key "
            "hide but the IPC call used a bytes payload");
  EXPECT_FALSE(std::filesystem::exists(prefs_file()));
  EXPECT_TRUE(prefs_events().empty());
  EXPECT_TRUE(autostart_.calls().empty());
  EXPECT_EQ(tray_item(menu_id::kFleetStatus)->text(), "Fleet: Ready");
  // Commands without arguments ignore what they are sent.
  EXPECT_TRUE(invoke("get_desktop_prefs", Json::array({1, 2})).ok);
}

TEST_F(Shell, NamesMatchExactly) {
  start();
  for (std::string name : {"Get_desktop_prefs", "get_desktop_prefs ", "get_desktop_pref", "GET_DESKTOP_PREFS"}) {
    auto reply = invoke(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Command " + name + " not found");
  }
}

TEST_F(Shell, QuitFromTheTrayEndsWithCodeZero) {
  start();
  ASSERT_TRUE(driver_->click_menu(menu_id::kQuit).ok());
  EXPECT_EQ(driver_->wait_exit(), 0);
}

TEST_F(Shell, QuitFromTheFileMenuEndsWithCodeZero) {
  start();
  ASSERT_TRUE(driver_->click_menu(menu_id::kAppQuit).ok());
  EXPECT_EQ(driver_->wait_exit(), 0);
}

TEST_F(Shell, SetWindowThemeSetsTheCallingWindowAndAnswersTheMode) {
  start();
  struct Case {
    Json args;
    std::string reply;
    std::optional<fw::Theme> theme;
  };
  const Case cases[] = {
      {{{"theme", "light"}, {"pref", "  Dark  "}}, R"({"mode":"dark","ok":true})", fw::Theme::dark},
      {{{"theme", "SYSTEM"}, {"pref", " "}}, R"({"mode":"system","ok":true})", std::nullopt},
      {{{"theme", " dark"}}, R"({"mode":"light","ok":true})", fw::Theme::light},
      {{{"theme", "dark"}, {"pref", nullptr}, {"bgHex", "#000"}, {"lightBgHex", nullptr}},
       R"({"mode":"dark","ok":true})",
       fw::Theme::dark},
      {{{"theme", "dark"}, {"pref", "auto"}}, R"({"mode":"light","ok":true})", fw::Theme::light},
  };
  for (const auto& c : cases) {
    auto reply = invoke("set_window_theme", c.args);
    EXPECT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, c.reply) << c.args.dump();
    EXPECT_EQ(window().theme, c.theme) << c.args.dump();
  }
  const std::pair<Json, std::string> rejected[] = {
      {Json::object(),
       "invalid args `theme` for command `set_window_theme`: command set_window_theme missing required key theme"},
      {{{"theme", "dark"}, {"pref", 3}},
       "invalid args `pref` for command `set_window_theme`: invalid type: integer `3`, expected a string"},
      {{{"theme", "dark"}, {"darkBgHex", false}},
       "invalid args `darkBgHex` for command `set_window_theme`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& [args, text] : rejected) {
    auto reply = invoke("set_window_theme", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, text);
  }
  EXPECT_EQ(window().theme, fw::Theme::light);
}

// Only rejections: a LAN command that passes its checks would probe the
// network the test runs on.
TEST_F(Shell, LanCommandsRejectBadArgumentsBeforeAnyProbe) {
  start();
  const std::pair<std::string, Json> cases[] = {
      {"ping_local_host", Json::object()},
      {"fingerprint_local_host", {{"addr", "10.0.0.1"}}},
      {"wol_local_host", {{"mac", nullptr}}},
  };
  const std::string texts[] = {
      "invalid args `addr` for command `ping_local_host`: command ping_local_host missing required key addr",
      "invalid args `name` for command `fingerprint_local_host`: command fingerprint_local_host missing required key "
      "name",
      "invalid args `mac` for command `wol_local_host`: invalid type: null, expected a string",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto reply = invoke(cases[i].first, cases[i].second);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, texts[i]);
  }
}

TEST_F(Shell, WithScansDisabledNoLanCommandRuns) {
  services_->network_scans_enabled = false;
  start();
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"scan_local_lan", Json::object()},
           {"ping_local_host", {{"addr", "127.0.0.1"}}},
           {"fingerprint_local_host", {{"addr", "127.0.0.1"}, {"name", ""}, {"vendor", ""}}},
           {"wol_local_host", {{"mac", "02:00:00:00:00:01"}}}}) {
    auto reply = invoke(command, args);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.body, "network scans are disabled in this run (started with --no-network-scans)") << command;
  }
}

// A command the dispatcher serves but the program's manifest does not name
// would be refused by the grant from every page.
TEST(CommandManifest, EveryDispatchedCommandIsInTheManifestAndTheGrant) {
  const auto names = shell_commands(std::make_shared<ShellServices>())->names();
  ASSERT_FALSE(names.empty());
  const std::set<std::string_view> manifest(config::kAppCommands.begin(), config::kAppCommands.end());
  const auto& app = config::permission_manifests().at(std::string(config::kAppManifestKey));
  auto grant =
      config::resolve_capability(config::main_window_capability(),
                                 std::make_shared<const config::PermissionManifests>(config::permission_manifests()));
  ASSERT_TRUE(grant) << grant.message();
  for (const std::string& name : names) {
    EXPECT_TRUE(manifest.contains(name)) << name << " is dispatched but not in the program's command list";
    EXPECT_TRUE(app.permissions.contains(config::allow_permission_id(name))) << name;
    EXPECT_EQ(grant->entries(name).size(), 7u) << name << " is dispatched but not granted";
  }
}

TEST(ContextThread, RunsOnItsOwnEightMebibyteStackAndIsJoined) {
  const auto caller = std::this_thread::get_id();
  std::thread::id seen;
  std::size_t stack = 0;
  auto ctx = create_context_on_thread([&] {
    seen = std::this_thread::get_id();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    fw::Context c;
    c.identity.product_name = "made on the context thread";
    return c;
  });
  ASSERT_TRUE(ctx.ok()) << ctx.message();
  EXPECT_EQ(ctx->identity.product_name, "made on the context thread");
  EXPECT_NE(seen, caller);
  EXPECT_GE(stack, kContextThreadStackBytes);
  EXPECT_LT(stack, 2 * kContextThreadStackBytes);
}

TEST(CommandLine, KnowsItsSwitches) {
  EXPECT_TRUE(parse_command_line({}).value().network_scans_enabled);
  EXPECT_FALSE(parse_command_line({"--no-network-scans"}).value().network_scans_enabled);
  EXPECT_EQ(parse_command_line({"--frobnicate"}).message(), "unknown argument: --frobnicate");
}

TEST_F(Shell, RelayCommandsAnswerTheStatusInItsOwnOrder) {
  start();
  EXPECT_EQ(invoke("get_relay_status").body,
            R"({"running":false,"connected":false,"server_url":"","site_id":"home","device_id":"",)"
            R"("device_name":"","last_error":""})");
  auto missing =
      invoke("start_site_relay", {{"serverUrl", "http://127.0.0.1:1"}, {"enrollToken", "x"}, {"siteId", ""}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body,
            "invalid args `deviceName` for command `start_site_relay`: command start_site_relay missing required key "
            "deviceName");
  auto empty = invoke("start_site_relay");
  EXPECT_NE(empty.body.find("`serverUrl`"), std::string::npos) << empty.body;
  auto refused =
      invoke("start_site_relay", {{"serverUrl", "ftp://x"}, {"enrollToken", "x"}, {"siteId", ""}, {"deviceName", ""}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, relay::kServerUrlRefused);
  EXPECT_EQ(invoke("get_relay_status").body.find(R"("running":true)"), std::string::npos) << "nothing started";

  auto started = invoke(
      "start_site_relay",
      {{"serverUrl", "http://127.0.0.1:1//"}, {"enrollToken", "cv_enr_x"}, {"siteId", "lab"}, {"deviceName", "Desk"}});
  ASSERT_TRUE(started.ok) << started.body;
  EXPECT_EQ(started.body, R"({"running":true,"connected":false,"server_url":"http://127.0.0.1:1","site_id":"lab",)"
                          R"("device_id":"","device_name":"Desk","last_error":""})");
  bool announced = false;
  for (const auto& e : driver_->emitted()) {
    if (e.event == "relay-status" && e.payload.starts_with(R"({"running":true,"connected":false,)")) announced = true;
  }
  EXPECT_TRUE(announced);
  auto stopped = invoke("stop_site_relay");
  EXPECT_EQ(stopped.body.rfind(R"({"running":false,"connected":false,"server_url":"http://127.0.0.1:1",)", 0), 0u)
      << stopped.body;
}

TEST_F(Shell, SavedEnrollmentAutoStartsAndSurvivesQuit) {
  {
    // Written as an older program did: the token in the clear.
    std::filesystem::create_directories(root_ / ".corvantis");
    std::ofstream(root_ / ".corvantis" / "durudadaz-relay.json")
        << R"({"server_url":"http://127.0.0.1:1","device_id":"dev-3","device_token":"cv_dev_x","site_id":"","device_name":"PC"})";
  }
  start();
  auto status = invoke("get_relay_status");
  EXPECT_EQ(
      status.body.rfind(R"({"running":true,"connected":false,"server_url":"http://127.0.0.1:1","site_id":"",)", 0), 0u)
      << status.body;
  ASSERT_TRUE(driver_->click_menu(menu_id::kQuit).ok());
  EXPECT_EQ(driver_->wait_exit(), 0);
  EXPECT_TRUE(std::filesystem::exists(root_ / ".corvantis" / "durudadaz-relay.json"));
  bool shut_down = false;
  {
    auto diag = diag::lock_diag_state();
    for (const auto& e : diag->logs.snapshot()) {
      shut_down = shut_down || e.msg == "Zorerov Idovi shut down for app exit (preserving saved enrollment)";
    }
  }
  EXPECT_TRUE(shut_down);
}

}  // namespace
}  // namespace cv::shell
