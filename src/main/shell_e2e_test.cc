// The shell on the desktop backend, under a virtual display: a page in the
// window main reads and changes a preference through the real bridge and
// hears the change announced.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "common/ipv4.h"
#include "config/build_settings.h"
#include "framework/gtk.h"
#include "main/origin.h"
#include "main/relay_commands.h"
#include "main/startup.h"
#include "platform/paths.h"
#include "platform/program_install.h"

namespace cv::shell {
namespace {

// The whole run, page load included, ends by itself after this.
constexpr std::chrono::seconds kRunLimit{60};

class AllowAll final : public fw::Grant {
 public:
  bool allows(const fw::CallSite&) const override { return true; }
};

// Reads the preferences, sets one, waits for the event and reports all of it
// through one more command; any failure is reported too.
constexpr std::string_view kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>shell e2e</title></head><body>
<script>
(async () => {
  const bridge = window.__CORVANTIS__;
  const report = (r) => bridge.core.invoke('e2e_report', { report: r });
  try {
    const seen = [];
    let heard;
    const heardOnce = new Promise((resolve) => { heard = resolve; });
    await bridge.event.listen('desktop-prefs-changed', (e) => { seen.push(e.payload); heard(); });
    const before = await bridge.core.invoke('get_desktop_prefs');
    const after = await bridge.core.invoke('set_hide_dock_icon', { hide: true });
    await Promise.race([heardOnce, new Promise((r) => setTimeout(r, 10000))]);
    let rejected = null;
    try { await bridge.core.invoke('set_hide_dock_icon', { hide: 'yes' }); } catch (err) { rejected = err; }
    await report({ before, after, seen, rejected });
  } catch (err) {
    await report({ error: String(err) });
  }
})();
</script></body></html>)html";

// Runs the app's loop; a run that has not ended after kRunLimit is ended
// with code 3.
int run_with_watchdog(fw::App& app) {
  std::atomic<bool> done{false};
  auto handle = app.handle();
  std::thread watchdog([&] {
    auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) handle.exit(3);
  });
  int code = app.run();
  done = true;
  watchdog.join();
  return code;
}

// The report a test page sends through the command "e2e_report", which
// ends the run.
struct PageReport {
  std::mutex mu;
  std::optional<Json> report;

  CommandEntry command() {
    return [this](const fw::AppHandle& app, fw::Invoke& call) {
      {
        std::lock_guard lock(mu);
        if (call.payload.is_json() && call.payload.json().contains("report")) report = call.payload.json()["report"];
      }
      call.responder.resolve(Json{{"ok", true}});
      app.exit(0);
    };
  }
};

// Runs the shell in a real window on the own-origin page `page`; the exit
// code of the loop (3 when the page never ended the run).
int run_page(std::string_view page, std::shared_ptr<ShellServices> services,
             std::shared_ptr<const CommandTable> commands) {
  fw::Context ctx;
  ctx.identity = {"corvantis", "0.1.15", "io.example.corvantis"};
  fw::WindowConfig main;
  main.label = "main";
  main.title = "corvantis e2e";
  main.url = std::string(fw::kOwnOrigin) + "/index.html";
  ctx.windows.push_back(main);
  ctx.grant = std::make_shared<AllowAll>();
  ctx.own_origin_handler = [page](std::string_view) {
    fw::AssetReply reply;
    reply.content_type = "text/html";
    reply.body = std::string(page);
    return reply;
  };
  fw::Builder builder;
  builder.backend(fw::gtk::make_backend());
  auto relay = make_relay_manager(*services);
  assemble_shell(builder, relay, {}, {std::move(services), [](std::string) {}}, std::move(commands));
  auto app = builder.build(std::move(ctx));
  if (!app) {
    ADD_FAILURE() << app.message();
    return -1;
  }
  return run_with_watchdog(*app);
}

TEST(ShellDesktop, PageReadsAndSetsAPreferenceThroughTheBridgeAndHearsTheEvent) {
  std::string pattern = (std::filesystem::temp_directory_path() / "shell-e2e-profile-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  platform::ScopedProfileOverride profile(root);

  platform::FakeAutostart autostart;
  auto services = std::make_shared<ShellServices>();
  services->autostart = {&autostart, [] { return Result<std::filesystem::path>(std::filesystem::path("/x")); }};
  services->production_origin = "https://prod.example";
  services->staging_origin = "https://staging.example";

  PageReport page;
  auto commands = shell_commands(services);
  commands->add("e2e_report", page.command());

  int code = run_page(kPage, services, commands);

  ASSERT_EQ(code, 0) << "the page never reported (it did not load or its checks never ran)";
  std::lock_guard lock(page.mu);
  const auto& report = page.report;
  ASSERT_TRUE(report.has_value());
  ASSERT_FALSE(report->contains("error")) << report->dump();
  EXPECT_EQ(json_compact((*report)["before"]),
            R"({"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"})");
  EXPECT_EQ(json_compact((*report)["after"]),
            R"({"hide_dock_icon":true,"launch_at_login":false,"platform":"windows"})");
  EXPECT_EQ(json_compact((*report)["seen"]),
            R"([{"hide_dock_icon":true,"launch_at_login":false,"platform":"windows"}])");
  EXPECT_EQ((*report)["rejected"],
            "invalid args `hide` for command `set_hide_dock_icon`: invalid type: string \"yes\", expected a boolean");
  std::ifstream in(root / ".corvantis" / "durudadaz-prefs.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": false\n}");
  std::filesystem::remove_all(root);
}

// Calls the desktop's own commands and reports each answer or rejection.
constexpr std::string_view kDesktopCommandsPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>desktop commands e2e</title></head><body>
<script>
(async () => {
  const bridge = window.__CORVANTIS__;
  const calls = [
    ['get_durudadaz_info', {}], ['get_permissions_status', {}], ['request_local_network_permission', {}],
    ['request_location_permission', {}], ['request_notification_permission', {}],
    ['send_desktop_notification', { title: 'Scan done', body: '3 new' }], ['send_desktop_notification', { title: 'x' }],
    ['open_privacy_settings', { section: 'notifications' }], ['open_external_url', { url: 'ftp://example.org' }],
    ['clear_durudadaz_logs', {}], ['get_durudadaz_diagnostics', {}],
  ];
  const answers = [];
  for (const [cmd, args] of calls) {
    try { answers.push({ cmd, ok: await bridge.core.invoke(cmd, args) }); }
    catch (err) { answers.push({ cmd, rejected: String(err) }); }
  }
  await bridge.core.invoke('e2e_report', { report: { answers } });
})();
</script></body></html>)html";

TEST(ShellDesktop, TheDesktopsOwnCommandsAnswerThePageThroughTheBridge) {
  std::string pattern = (std::filesystem::temp_directory_path() / "shell-e2e-desk-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  platform::ScopedProfileOverride profile(root);

  auto services = std::make_shared<ShellServices>();
  services->production_origin = "https://prod.example";
  services->staging_origin = "https://staging.example";
  platform::FakeNotifier notifier;
  services->notifier = &notifier;
  services->relay_status = [](const fw::AppHandle&) { return Json{{"running", false}}; };

  PageReport page;
  auto commands = shell_commands(services);
  commands->add("e2e_report", page.command());

  ASSERT_EQ(run_page(kDesktopCommandsPage, services, commands), 0) << "the page never reported";

  std::lock_guard lock(page.mu);
  const auto& report = page.report;
  ASSERT_TRUE(report.has_value());
  std::map<std::string, std::vector<Json>> by_command;
  for (const auto& a : (*report)["answers"]) by_command[a["cmd"].get<std::string>()].push_back(a);
  auto ok = [&](const char* cmd, std::size_t i = 0) { return by_command[cmd].at(i).value("ok", Json()); };

  EXPECT_EQ("corvantis-companion", ok("get_durudadaz_info")["app"]);
  EXPECT_EQ(true, ok("get_durudadaz_info")["supports_in_app_updater"]);
  EXPECT_EQ("granted", ok("get_permissions_status")["local_network"]);
  EXPECT_EQ("granted", ok("request_local_network_permission")["state"]);
  EXPECT_EQ(false, ok("request_location_permission")["opened_settings"]);
  EXPECT_EQ("not_needed", ok("request_notification_permission")["state"]);
  EXPECT_EQ((Json{{"method", "winrt_toast"}, {"ok", true}, {"platform", "windows"}}), ok("send_desktop_notification"));
  EXPECT_EQ(
      "invalid args `body` for command `send_desktop_notification`: command send_desktop_notification "
      "missing required key body",
      by_command["send_desktop_notification"].at(1).value("rejected", std::string()));
  ASSERT_EQ(1u, notifier.shown().size());
  EXPECT_EQ("Scan done", notifier.shown()[0].title);
  EXPECT_EQ(false, ok("open_privacy_settings")["ok"]);
  EXPECT_EQ((Json{{"error", "Only http:// and https:// URLs are supported"}, {"ok", false}}), ok("open_external_url"));
  EXPECT_EQ((Json{{"ok", true}}), ok("clear_durudadaz_logs"));
  EXPECT_EQ((Json{{"running", false}}), ok("get_durudadaz_diagnostics")["relay"]);
  EXPECT_EQ(Json::array(), ok("get_durudadaz_diagnostics")["logs"]);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace cv::shell

namespace cv::shell {
namespace {

// The built program, as CMake passes it.
const char* program_path() { return std::getenv("CORVANTIS_PROGRAM"); }

// True when `url` is a page on this machine: localhost, 127.0.0.0/8 or [::1].
bool on_this_machine(std::string_view url) {
  auto origin = http_origin(url);
  if (!origin) return false;
  std::string host = origin->substr(origin->find("://") + 3);
  if (host.starts_with('[')) return host.starts_with("[::1]");
  host = host.substr(0, host.find(':'));
  if (host == "localhost") return true;
  auto ip = parse_ipv4(host);
  return ip && is_loopback(*ip);
}

constexpr std::chrono::seconds kSettle{3};
constexpr std::chrono::seconds kExitLimit{20};

// Starts the program with its own profile folder, lets it open its window,
// sends `signo` and returns its exit status (-1 when it had to be killed).
int run_and_signal(const std::filesystem::path& home, int signo) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    execl(program_path(), program_path(), "--no-network-scans", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  std::this_thread::sleep_for(kSettle);
  kill(pid, signo);
  const auto until = std::chrono::steady_clock::now() + kExitLimit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(ProgramDesktop, EndsWithCodeZeroOnSigintAndSigtermAndAFirstRunWritesNoFiles) {
  ASSERT_NE(program_path(), nullptr) << "CORVANTIS_PROGRAM is not set";
  // The program opens the build's start URL; a test run stays on this machine.
  ASSERT_TRUE(on_this_machine(config::build::kStartUrl))
      << "this build opens " << config::build::kStartUrl
      << ": give the preset a start URL on the local dashboard server (CORVANTIS_START_URL)";
  std::error_code ignored;
  for (int signo : {SIGTERM, SIGINT}) {
    // A folder of this run's own: other runs of this test may share the machine.
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-e2e-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home = pattern;
    EXPECT_EQ(run_and_signal(home, signo), 0) << "signal " << signo;
    // Only the web view's own data (cookies, storage) may be there, owner-only.
    EXPECT_FALSE(std::filesystem::exists(home / ".corvantis" / "durudadaz-prefs.json")) << "signal " << signo;
    EXPECT_FALSE(std::filesystem::exists(home / ".corvantis" / "durudadaz-relay.json")) << "signal " << signo;
    for (const auto& e :
         std::filesystem::directory_iterator(home / ".corvantis", std::filesystem::directory_options{}, ignored)) {
      EXPECT_EQ(e.path().filename(), kWebDataFolder) << e.path();
      EXPECT_EQ(e.status().permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all) << e.path();
    }
    EXPECT_FALSE(std::filesystem::exists(home / ".config" / "autostart")) << "signal " << signo;
    std::filesystem::remove_all(home);
  }
}

}  // namespace
}  // namespace cv::shell

namespace cv::shell {
namespace {

// Checks for an update, installs it while hearing its progress, and reports
// both answers and every event; the program then restarts by itself.
constexpr std::string_view kUpdatePage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>update e2e</title></head><body>
<script>
(async () => {
  const bridge = window.__CORVANTIS__;
  const report = (r) => bridge.core.invoke('e2e_report', { report: r });
  try {
    const events = [];
    await bridge.event.listen('durudadaz-update-progress', (e) => { events.push(e.payload); });
    const check = await bridge.core.invoke('check_native_update');
    const install = await bridge.core.invoke('install_native_update');
    await report({ check, install, events });
  } catch (err) {
    await report({ error: String(err) });
  }
})();
</script></body></html>)html";

constexpr std::string_view kPackageMarker = "\ncorvantis-e2e-package-0.1.16\n";
constexpr std::chrono::seconds kServerStartLimit{20};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The local dashboard server on a free loopback port, ended with the test,
// and with the test's process should that die first: a server left behind
// would hold the test's output open and its runner waiting.
class DashboardServer {
 public:
  DashboardServer(const std::filesystem::path& web_root, const std::filesystem::path& releases) {
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      close(out[0]);
      const std::string script =
          std::string(std::getenv("CORVANTIS_SOURCE_DIR")) + "/tools/dashboard-server/server.mjs";
      execlp("node", "node", script.c_str(), "--port", "0", "--telemetry-ms", "0", "--web-root", web_root.c_str(),
             "--releases", releases.c_str(), "--updater-key", std::getenv("CORVANTIS_UPDATER_KEY_DIR"),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // "dashboard server listening on http://127.0.0.1:<port>", within the
    // start limit even when the server says nothing and stays.
    std::string line;
    const auto until = std::chrono::steady_clock::now() + kServerStartLimit;
    for (char c = 0; c != '\n';) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{out[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1 || read(out[0], &c, 1) != 1) break;
      line.push_back(c);
    }
    close(out[0]);
    auto at = line.find("http://127.0.0.1:");
    if (at != std::string::npos) url_ = line.substr(at, line.find_first_of("\r\n", at) - at);
  }
  ~DashboardServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kExitLimit;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  DashboardServer(const DashboardServer&) = delete;
  DashboardServer& operator=(const DashboardServer&) = delete;
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// The process started from `program`, found through the system's process
// table; -1 when none appears in time.
pid_t find_process_of(const std::filesystem::path& program) {
  const auto until = std::chrono::steady_clock::now() + kExitLimit;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const auto name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ec;
      auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
      if (!ec && exe == program) return static_cast<pid_t>(std::stol(name));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

TEST(UpdateDesktop, PageChecksInstallsHearsProgressAndTheProgramRestartsIntoTheNewFile) {
  ASSERT_NE(program_path(), nullptr) << "CORVANTIS_PROGRAM is not set";
  if (std::getenv("CORVANTIS_UPDATER_KEY_DIR") == nullptr) GTEST_SKIP() << "this build has no development updater key";
  std::string pattern = (std::filesystem::temp_directory_path() / "update-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  platform::ScopedProfileOverride profile(root);

  // The installed program (a copy of the real one) and the release the
  // server offers: the same program with a marker after its last byte.
  const auto installed = root / "install" / "corvantis";
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::copy_file(program_path(), installed);
  const std::string package = slurp(program_path()) + std::string(kPackageMarker);
  std::filesystem::create_directories(root / "releases");
  std::ofstream(root / "releases" / "corvantis", std::ios::binary) << package;
  std::ofstream(root / "releases" / "0.1.16.json")
      << R"({"version":"0.1.16","file":"corvantis","notes":"e2e","pub_date":"2025-03-01T09:05:00Z"})";
  std::filesystem::create_directories(root / "web");
  std::ofstream(root / "web" / "index.html") << kUpdatePage;

  DashboardServer server(root / "web", root / "releases");
  ASSERT_FALSE(server.url().empty()) << "the dashboard server did not start";

  auto services = std::make_shared<ShellServices>();
  services->production_origin = "https://prod.example";
  services->staging_origin = "https://staging.example";
  services->running_version = "0.1.15";
  services->allow_loopback_http = true;
  services->make_updater = [installed](const UpdaterSettings& s) {
    return make_native_updater(
        s, {[installed] { return Result<std::filesystem::path>(installed); }, platform::replace_program_file});
  };
  std::atomic<int> relay_shutdowns{0};
  services->shutdown_relay = [&](const fw::AppHandle&) { relay_shutdowns.fetch_add(1); };

  std::mutex mu;
  std::optional<Json> report;
  auto commands = shell_commands(services);
  commands->add("e2e_report", [&](const fw::AppHandle& app, fw::Invoke& call) {
    std::lock_guard lock(mu);
    if (call.payload.is_json() && call.payload.json().contains("report")) report = call.payload.json()["report"];
    call.responder.resolve(Json{{"ok", true}});
    // A failed run ends here; a good one ends with the restart.
    if (!report || report->contains("error") || !report->contains("install")) app.exit(4);
  });

  fw::Context ctx;
  ctx.identity = {"corvantis", "0.1.15", "io.example.corvantis"};
  fw::WindowConfig main;
  main.label = "main";
  main.title = "corvantis update e2e";
  main.url = server.url() + "/dashboard";
  ctx.windows.push_back(main);
  ctx.grant = std::make_shared<AllowAll>();
  ctx.plugin_settings = {{"updater",
                          {{"endpoints", {server.url() + "/api/durudadaz/updater.json"}},
                           {"pubkey", std::string(config::build::kUpdaterPublicKey)}}}};

  fw::Builder builder;
  builder.backend(fw::gtk::make_backend()).program(installed.string()).args({"--no-network-scans"});
  assemble_shell(builder, make_relay_manager(*services), {}, {services, [](std::string) {}}, commands);
  auto app = builder.build(std::move(ctx));
  ASSERT_TRUE(app.ok()) << app.message();

  // The restarted program gets a profile of its own, away from the user's;
  // the tests after this one get theirs back.
  const char* home = std::getenv("HOME");
  const std::optional<std::string> user_home = home ? std::optional<std::string>(home) : std::nullopt;
  setenv("HOME", root.c_str(), 1);
  int code = run_with_watchdog(*app);
  if (user_home) {
    setenv("HOME", user_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }

  // The restart started the new file; end it, as its user would.
  const pid_t restarted = find_process_of(installed);
  std::string restarted_image;
  if (restarted > 0) {
    restarted_image = slurp("/proc/" + std::to_string(restarted) + "/exe");
    kill(restarted, SIGTERM);
  }

  std::lock_guard lock(mu);
  ASSERT_TRUE(report.has_value()) << "the page never reported (exit code " << code << ")";
  ASSERT_FALSE(report->contains("error")) << report->dump();
  EXPECT_EQ(0, code);
  EXPECT_EQ(R"({"available":true,"current_version":"0.1.15","date":"2025-03-01 9:05:00.0 +00:00:00","notes":"e2e",)"
            R"("version":"0.1.16"})",
            json_compact((*report)["check"]));
  EXPECT_EQ(R"({"ok":true,"restarting":true,"version":"0.1.16"})", json_compact((*report)["install"]));
  const auto& events = (*report)["events"];
  ASSERT_GE(events.size(), 4u) << events.dump();
  EXPECT_EQ(R"({"downloaded":0,"percent":0,"stage":"downloading","total":null,"version":"0.1.16"})",
            json_compact(events[0]));
  EXPECT_EQ(100, events[events.size() - 3]["percent"]);
  EXPECT_EQ(package.size(), events[events.size() - 3]["downloaded"]);
  EXPECT_EQ("installing", events[events.size() - 2]["stage"]);
  EXPECT_EQ("restarting", events[events.size() - 1]["stage"]);
  EXPECT_EQ(1, relay_shutdowns.load());
  EXPECT_EQ(package, slurp(installed));
  ASSERT_GT(restarted, 0) << "no process was started from the updated file";
  EXPECT_EQ(package, restarted_image);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace cv::shell
