// The shell on the desktop backend, under a virtual display: a page in the
// window main reads and changes a preference through the real bridge and
// hears the change announced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/ipv4.h"
#include "config/build_settings.h"
#include "framework/gtk.h"
#include "main/origin.h"
#include "main/startup.h"
#include "platform/paths.h"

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

  std::mutex mu;
  std::optional<Json> report;
  auto commands = shell_commands(services);
  commands->add("e2e_report", [&](const fw::AppHandle& app, fw::Invoke& call) {
    {
      std::lock_guard lock(mu);
      if (call.payload.is_json() && call.payload.json().contains("report")) report = call.payload.json()["report"];
    }
    call.responder.resolve(Json{{"ok", true}});
    app.exit(0);
  });

  fw::Context ctx;
  ctx.identity = {"corvantis", "0.1.15", "io.example.corvantis"};
  fw::WindowConfig main;
  main.label = "main";
  main.title = "corvantis e2e";
  main.url = std::string(fw::kOwnOrigin) + "/index.html";
  ctx.windows.push_back(main);
  ctx.grant = std::make_shared<AllowAll>();
  ctx.own_origin_handler = [](std::string_view) {
    fw::AssetReply reply;
    reply.content_type = "text/html";
    reply.body = std::string(kPage);
    return reply;
  };

  fw::Builder builder;
  builder.backend(fw::gtk::make_backend());
  assemble_shell(builder, {}, {services, [](std::string) {}}, commands);
  auto app = builder.build(std::move(ctx));
  ASSERT_TRUE(app.ok()) << app.message();

  std::atomic<bool> done{false};
  auto handle = app->handle();
  std::thread watchdog([&] {
    auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) handle.exit(3);
  });
  int code = app->run();
  done = true;
  watchdog.join();

  ASSERT_EQ(code, 0) << "the page never reported (it did not load or its checks never ran)";
  std::lock_guard lock(mu);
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
