// The info, notification, link, diagnostics and update commands and the
// network watcher, driven through the headless framework's bridge.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "diag/activity_log.h"
#include "framework/headless.h"
#include "main/environment.h"
#include "main/relay_commands.h"
#include "main/shell_test_support.h"
#include "main/startup.h"
#include "main/update_progress.h"
#include "main/updater_plugin.h"
#include "platform/paths.h"
#include "runtime/time.h"

namespace cv::shell {
namespace {

namespace fs = std::filesystem;
using fw::headless::Call;
using fw::headless::Driver;

class AllowAll final : public fw::Grant {
 public:
  bool allows(const fw::CallSite&) const override { return true; }
};

fw::Context test_context(std::string start_url) {
  fw::Context ctx;
  ctx.identity = {"corvantis", "0.1.15", "io.example.corvantis"};
  fw::WindowConfig main;
  main.label = "main";
  main.url = std::move(start_url);
  ctx.windows.push_back(main);
  ctx.grant = std::make_shared<AllowAll>();
  ctx.plugin_settings = {
      {"updater",
       {{"endpoints",
         {"https://staging.example/api/durudadaz/updater.json", "https://prod.example/api/durudadaz/updater.json"}},
        {"pubkey", "a2V5"}}}};
  return ctx;
}

// An updater that answers from the test's script and records what it was
// made with and asked for.
struct FakeUpdaterScript {
  std::mutex mu;
  std::vector<UpdaterSettings> made;
  int checks = 0;
  std::optional<Update> newer;
  std::string check_error;
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
  std::string download_error;
  std::string install_error;
  std::vector<std::string> installed;
};

class FakeUpdater final : public Updater {
 public:
  explicit FakeUpdater(std::shared_ptr<FakeUpdaterScript> s) : s_(std::move(s)) {}
  Result<std::optional<Update>> check() override {
    std::lock_guard lock(s_->mu);
    ++s_->checks;
    if (!s_->check_error.empty()) return Error(s_->check_error);
    return s_->newer;
  }
  Result<std::string> download(const Update& update, const DownloadCallbacks& callbacks) override {
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    std::string error;
    {
      std::lock_guard lock(s_->mu);
      chunks = s_->chunks;
      error = s_->download_error;
    }
    std::string bytes;
    for (const auto& [n, total] : chunks) {
      callbacks.on_chunk(n, total);
      bytes.append(n, 'p');
    }
    callbacks.on_finish();
    if (!error.empty()) return Error(error);
    return "package of " + update.version;
  }
  Status install(const Update&, const std::string& package) override {
    std::lock_guard lock(s_->mu);
    if (!s_->install_error.empty()) return Error(s_->install_error);
    s_->installed.push_back(package);
    return {};
  }

 private:
  std::shared_ptr<FakeUpdaterScript> s_;
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("cv-commands-" + std::to_string(rd()));
    fs::create_directories(root_);
    profile_.emplace(root_);
    diag::empty_activity_log();
    services_ = std::make_shared<ShellServices>();
    services_->production_origin = "https://prod.example";
    services_->staging_origin = "https://staging.example";
    services_->running_version = "0.1.15";
    services_->notifier = &notifier_;
    services_->url_opener = &opener_;
    services_->restart_delay = std::chrono::milliseconds(1);
    services_->relay_status = [](const fw::AppHandle&) { return Json{{"running", false}, {"site_id", "home"}}; };
    services_->shutdown_relay = [this](const fw::AppHandle&) { relay_shutdowns_.fetch_add(1); };
    services_->make_updater = [s = script_](const UpdaterSettings& settings) -> Result<std::unique_ptr<Updater>> {
      std::lock_guard lock(s->mu);
      s->made.push_back(settings);
      if (settings.endpoints.empty()) return Error("the updater has no endpoints configured");
      return std::unique_ptr<Updater>(std::make_unique<FakeUpdater>(s));
    };
    // No real network probing in these tests: a watcher that never wakes.
    services_->network_watch = idle_network_watch;
  }
  void TearDown() override {
    if (driver_ && !driver_->wait_exit(std::chrono::milliseconds(0))) {
      driver_->app().exit(0);
      driver_->wait_exit();
    }
    driver_.reset();
    profile_.reset();
    fs::remove_all(root_);
  }

  Status start_with_plugin(std::string pubkey) {
    fw::Builder builder;
    driver_ = Driver::install(builder);
    builder.plugin(make_updater_plugin(services_));
    EventServices env{services_, [](std::string) {}};
    assemble_shell(builder, make_relay_manager(*services_), {}, env, shell_commands(services_));
    auto ctx = test_context("http://localhost:8787/dashboard");
    ctx.plugin_settings["updater"]["pubkey"] = std::move(pubkey);
    return driver_->start(builder.build(std::move(ctx)));
  }

  void start(std::string url = "http://localhost:8787/dashboard") {
    fw::Builder builder;
    driver_ = Driver::install(builder);
    EventServices env{services_, [](std::string) {}};
    assemble_shell(builder, make_relay_manager(*services_), {}, env, shell_commands(services_));
    auto started = driver_->start(builder.build(test_context(std::move(url))));
    ASSERT_TRUE(started.ok()) << started.message();
  }

  fw::headless::Reply invoke(std::string command, Json args = Json::object()) {
    Call call;
    call.command = std::move(command);
    call.payload = fw::InvokePayload(std::move(args));
    auto reply = driver_->invoke(call, std::chrono::seconds(30));
    EXPECT_TRUE(reply.has_value()) << "no answer";
    return reply.value_or(fw::headless::Reply{false, "(no answer)"});
  }

  std::vector<std::string> progress_events() const {
    std::vector<std::string> out;
    for (const auto& e : driver_->emitted()) {
      if (e.event == kUpdateProgressEvent) out.push_back(e.payload);
    }
    return out;
  }

  fs::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
  std::shared_ptr<ShellServices> services_;
  std::shared_ptr<FakeUpdaterScript> script_ = std::make_shared<FakeUpdaterScript>();
  platform::FakeNotifier notifier_;
  platform::FakeProcessRunner opener_;
  std::atomic<int> relay_shutdowns_{0};
  std::shared_ptr<Driver> driver_;
};

TEST_F(Commands, EveryCommandOfThePageIsRegistered) {
  const auto names = shell_commands(services_)->names();
  for (const char* name :
       {"get_durudadaz_info", "get_permissions_status", "request_local_network_permission",
        "request_location_permission", "request_notification_permission", "send_desktop_notification",
        "open_privacy_settings", "open_external_url", "get_durudadaz_diagnostics", "clear_durudadaz_logs",
        "check_native_update", "install_native_update"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
  }
}

TEST_F(Commands, InfoAndPermissionRecords) {
  start();
  auto info = invoke("get_durudadaz_info");
  ASSERT_TRUE(info.ok) << info.body;
  EXPECT_EQ(0u, info.body.find(R"({"app":"corvantis-companion","arch":"x86_64","gateway":)")) << info.body;
  EXPECT_EQ(true, info.json()["supports_in_app_updater"]);
  auto permissions = invoke("get_permissions_status");
  ASSERT_TRUE(permissions.ok);
  EXPECT_EQ("granted", permissions.json()["local_network"]);
  auto location = invoke("request_location_permission", Json::array());
  ASSERT_TRUE(location.ok);
  EXPECT_EQ(permissions.json(), location.json()["permissions"]);
  EXPECT_EQ(false, location.json()["prompt_shown"]);
}

TEST_F(Commands, NotificationsLinksAndSettingsAnswerThePage) {
  start();
  auto shown = invoke("send_desktop_notification", {{"title", " Scan done "}, {"body", "3 <new>"}});
  ASSERT_TRUE(shown.ok) << shown.body;
  EXPECT_EQ(R"({"method":"winrt_toast","ok":true,"platform":"windows"})", shown.body);
  ASSERT_EQ(1u, notifier_.shown().size());
  EXPECT_EQ("3 &lt;new&gt;", notifier_.shown()[0].body);
  auto missing = invoke("send_desktop_notification", {{"title", "t"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(
      "invalid args `body` for command `send_desktop_notification`: command send_desktop_notification "
      "missing required key body",
      missing.body);

  opener_.set_handler([](const std::vector<std::string>&) { return Result<platform::ProcessOutput>({}); });
  auto opened = invoke("open_external_url", {{"url", " https://corvantis.example/docs\n"}});
  EXPECT_EQ(R"({"ok":true,"url":"https://corvantis.example/docs"})", opened.body);
  auto refused = invoke("open_external_url", {{"url", "https://a.example/x y"}});
  EXPECT_EQ(R"({"error":"Only http:// and https:// URLs are supported","ok":false})", refused.body);
  // One argument for the opener, never a shell.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"xdg-open", "https://corvantis.example/docs"}}), opener_.calls());

  auto settings = invoke("open_privacy_settings", {{"section", "Location"}});
  EXPECT_EQ(R"({"error":"this desktop has no settings page for ms-settings:privacy-location","ok":false})",
            settings.body);
}

TEST_F(Commands, TheReportsRelayMemberIsTheManagersStatus) {
  services_->relay_status = default_services({})->relay_status;
  start();
  auto report = invoke("get_durudadaz_diagnostics");
  ASSERT_TRUE(report.ok) << report.body;
  EXPECT_EQ(R"({"connected":false,"device_id":"","device_name":"","last_error":"","running":false,)"
            R"("server_url":"","site_id":"home"})",
            json_compact(report.json()["relay"]));
}

TEST_F(Commands, DiagnosticsReportCarriesTheRelayAndClearingEmptiesTheLog) {
  start();
  diag::diag_log("lan", "info", "scan finished");
  auto report = invoke("get_durudadaz_diagnostics");
  ASSERT_TRUE(report.ok) << report.body;
  EXPECT_EQ((Json{{"running", false}, {"site_id", "home"}}), report.json()["relay"]);
  EXPECT_EQ(1u, report.json()["logs"].size());
  EXPECT_EQ("0.1.15", report.json()["version"]);
  EXPECT_EQ(R"({"ok":true})", invoke("clear_durudadaz_logs").body);
  EXPECT_EQ(Json::array(), invoke("get_durudadaz_diagnostics").json()["logs"]);
}

Update newer_update() {
  Update u;
  u.version = "0.1.16";
  u.current_version = "0.1.15";
  u.notes = "notes";
  return u;
}

TEST_F(Commands, CheckRemembersTheUpdateAndInstallUsesItWithoutAskingAgain) {
  script_->newer = newer_update();
  script_->chunks = {{1000, 1000}};
  start();
  auto check = invoke("check_native_update");
  ASSERT_TRUE(check.ok) << check.body;
  EXPECT_EQ(R"({"available":true,"current_version":"0.1.15","date":null,"notes":"notes","version":"0.1.16"})",
            check.body);
  auto install = invoke("install_native_update");
  ASSERT_TRUE(install.ok) << install.body;
  EXPECT_EQ(R"({"ok":true,"restarting":true,"version":"0.1.16"})", install.body);
  EXPECT_EQ(1, script_->checks);
  EXPECT_EQ((std::vector<std::string>{"package of 0.1.16"}), script_->installed);
  EXPECT_EQ((std::vector<std::string>{
                R"({"downloaded":0,"percent":0,"stage":"downloading","total":null,"version":"0.1.16"})",
                R"({"downloaded":1000,"percent":100,"stage":"downloading","total":1000,"version":"0.1.16"})",
                R"({"percent":100,"stage":"installing","version":"0.1.16"})",
                R"({"percent":100,"stage":"restarting","version":"0.1.16"})"}),
            progress_events());
  EXPECT_EQ(1, relay_shutdowns_.load());
  // The restart ends the loop shortly after the answer.
  EXPECT_EQ(0, driver_->wait_exit());
  EXPECT_TRUE(driver_->restart_requested());
}

TEST_F(Commands, NothingNewerEmptiesThePendingUpdate) {
  script_->newer = newer_update();
  start();
  ASSERT_TRUE(invoke("check_native_update").ok);
  script_->newer.reset();
  EXPECT_EQ(R"({"available":false,"current_version":"0.1.15"})", invoke("check_native_update").body);
  // Nothing pending: the install asks again, finds nothing, sends no event.
  EXPECT_EQ(R"({"ok":false,"up_to_date":true})", invoke("install_native_update").body);
  EXPECT_EQ(3, script_->checks);
  EXPECT_TRUE(progress_events().empty());
  EXPECT_FALSE(driver_->restart_requested());
}

TEST_F(Commands, FailuresRejectWithTheUpdatersTextAndLeaveNothingPending) {
  script_->newer = newer_update();
  script_->download_error = "the update package does not match its signature";
  start();
  ASSERT_TRUE(invoke("check_native_update").ok);
  auto install = invoke("install_native_update");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ("the update package does not match its signature", install.body);
  // The installing event went out before the signature check failed.
  ASSERT_EQ(2u, progress_events().size());
  EXPECT_NE(std::string::npos, progress_events()[1].find("installing"));
  EXPECT_TRUE(script_->installed.empty());
  EXPECT_EQ(0, relay_shutdowns_.load());

  // The failed install took the update: the next one checks again.
  script_->download_error.clear();
  script_->check_error = "could not fetch a valid update manifest";
  EXPECT_EQ("could not fetch a valid update manifest", invoke("install_native_update").body);
  EXPECT_EQ("could not fetch a valid update manifest", invoke("check_native_update").body);
  EXPECT_FALSE(driver_->restart_requested());
}

TEST_F(Commands, TheFeedFollowsTheWindowsPage) {
  struct Case {
    const char* page;
    std::vector<std::string> endpoints;
  };
  const Case cases[] = {
      {"https://localhost:8443/dashboard?tab=1#x", {"https://localhost:8443/api/durudadaz/updater.json"}},
      {"https://bücher.example/", {"https://xn--bcher-kva.example/api/durudadaz/updater.json"}},
      {"HTTP://LocalHost:1420/",
       {"https://staging.example/api/durudadaz/updater.json", "https://prod.example/api/durudadaz/updater.json"}},
      {"about:blank", {"https://prod.example/api/durudadaz/updater.json"}},
  };
  for (const auto& c : cases) {
    start(c.page);
    (void)invoke("check_native_update");
    {
      std::lock_guard lock(script_->mu);
      ASSERT_FALSE(script_->made.empty()) << c.page;
      EXPECT_EQ(c.endpoints, script_->made.back().endpoints) << c.page;
    }
    driver_->app().exit(0);
    driver_->wait_exit();
  }
}

TEST_F(Commands, AnUpdaterThatCannotBeMadeRejectsWithItsText) {
  start();
  fw::Context ctx;
  auto settings = updater_settings_for(test_context("x"), "http://localhost:1420", *services_);
  ASSERT_TRUE(settings.ok());
  settings->endpoints.clear();
  EXPECT_EQ("the updater has no endpoints configured", services_->make_updater(*settings).message());
  EXPECT_FALSE(updater_settings_for(ctx, "http://localhost:1420", *services_).ok());
}

TEST_F(Commands, DashboardOriginAnswersAtOnceAfterTheLoopEnded) {
  start("https://localhost:8443/x");
  auto app = driver_->app();
  EXPECT_EQ("https://localhost:8443", dashboard_origin(app, "https://prod.example"));
  app.exit(0);
  driver_->wait_exit();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ("https://prod.example", dashboard_origin(app, "https://prod.example"));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
}

TEST_F(Commands, SetupStartsTheNetworkWatcher) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  services_->network_watch = [calls](const fw::AppHandle& app) {
    auto seams = app_network_watch_seams(app);
    seams.fingerprint = [calls]() -> rt::Task<std::string> {
      const int n = calls->fetch_add(1);
      if (n > 10) co_await rt::sleep_for(std::chrono::hours(1));
      co_return std::string(n == 0 ? "home||" : "cafe||");
    };
    seams.sleep = [](std::chrono::milliseconds) { return rt::sleep_for(std::chrono::milliseconds(1)); };
    return seams;
  };
  start();
  std::vector<std::string> changes;
  for (int i = 0; i < 2000 && changes.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const auto& e : driver_->emitted()) {
      if (e.event == kNetworkChangedEvent) changes.push_back(e.payload);
    }
  }
  EXPECT_EQ((std::vector<std::string>{R"({"signature":"cafe||"})"}), changes);
}

// A public-key setting of the right form (its key is never used to verify).
std::string key_setting() {
  std::string line = "Ed" + std::string(40, '\x07');
  auto b64 = [](std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  };
  return b64("untrusted comment: minisign public key 7\n" + b64(line) + "\n");
}

TEST_F(Commands, UpdaterPluginServesTheBridgesModule) {
  script_->newer = newer_update();
  ASSERT_TRUE(start_with_plugin(key_setting()).ok());
  auto check = invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.body;
  EXPECT_EQ(true, check.json()["available"]);
  EXPECT_EQ("the updater downloads and installs in one step: use download_and_install",
            invoke("plugin:updater|download").body);
  EXPECT_EQ("Command nope not found", invoke("plugin:updater|nope").body);
}

TEST_F(Commands, UpdaterPluginRefusesABrokenSettingAtBuild) {
  auto started = start_with_plugin("not a key");
  ASSERT_FALSE(started.ok());
  EXPECT_NE(std::string::npos, started.message().find("plugin updater: updater public key is not base64"))
      << started.message();
  driver_.reset();  // no loop ever ran
}

TEST(UpdaterSettings, AreCheckedWhenTheAppIsBuilt) {
  const auto key = key_setting();
  struct Case {
    Json settings;
    bool loopback;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {nullptr, false, ""},
      {{{"endpoints", Json::array()}, {"pubkey", key}}, false, ""},
      {{{"endpoints", {"https://u.example/m.json"}}, {"pubkey", key}}, false, ""},
      {{{"endpoints", {"http://127.0.0.1:8787/m.json"}}, {"pubkey", key}}, true, ""},
      {{{"endpoints", {"http://127.0.0.1:8787/m.json"}}, {"pubkey", key}},
       false,
       "the updater endpoint \"http://127.0.0.1:8787/m.json\" is not an https URL"},
      {{{"endpoints", {5}}, {"pubkey", key}}, false, "the updater endpoint 5 is not an https URL"},
      {{{"endpoints", "https://u.example"}, {"pubkey", key}}, false, "the updater's endpoints are not a list"},
      {{{"endpoints", Json::array()}}, false, "the updater has no public key"},
      {Json::array(), false, "the updater settings are not an object"},
  };
  for (const auto& c : cases) {
    auto status = check_updater_settings(c.settings, c.loopback);
    EXPECT_EQ(c.error, status ? std::string() : status.message()) << c.settings.dump();
  }
}

}  // namespace
}  // namespace cv::shell
