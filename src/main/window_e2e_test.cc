// The program's window attacked by hostile pages: the real build-time
// context (grant, navigation limits, page scripts) and shell on the desktop
// backend, under a virtual display, with the dashboard played by pages on a
// loopback server. Pages report what they saw to that server.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "config/app_context.h"
#include "framework/gtk.h"
#include "main/relay_commands.h"
#include "main/startup.h"
#include "platform/paths.h"
#include "tests/desktop/loopback_http.h"

namespace cv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kRunLimit{60};
constexpr int kReportWaitMs = 30000;  // a cold web engine start under Xvfb is slow
constexpr int kQuietWaitMs = 2000;    // time for a refused page to show itself

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A profile folder and a download folder of the test's own.
class Home {
 public:
  Home() {
    std::string pattern = (fs::temp_directory_path() / "window-e2e-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    fs::create_directories(root_ / "config");
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    g_reload_user_special_dirs_cache();
    profile_.emplace(root_);
  }
  ~Home() {
    profile_.reset();
    fs::remove_all(root_);
  }
  fs::path downloads() const { return root_ / "Downloads"; }
  fs::path root() const { return root_; }

  std::set<std::string> downloaded() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads(), ec)) names.insert(e.path().filename().string());
    return names;
  }

 private:
  fs::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
};

// Runs the program's window on `start_url` until `body` (on a worker
// thread) returns; the run ends itself after kRunLimit.
int run_window(const std::string& start_url, const std::function<void(const fw::AppHandle&)>& body) {
  config::AppSettings settings = config::build_settings();
  settings.start_url = start_url;
  auto context = config::assemble_app_context(settings, config::embedded_web_assets(), config::embedded_icon_group());
  if (!context) {
    ADD_FAILURE() << context.message();
    return -1;
  }
  auto services = std::make_shared<ShellServices>();
  services->production_origin = "https://prod.example";
  services->staging_origin = "https://staging.example";
  services->network_scans_enabled = false;
  fw::Builder builder;
  builder.backend(fw::gtk::make_backend());
  assemble_shell(builder, make_relay_manager(*services), {}, {services, [](std::string) {}}, shell_commands(services));
  auto app = builder.build(std::move(*context));
  if (!app) {
    ADD_FAILURE() << app.message();
    return -1;
  }
  auto handle = app->handle();
  std::thread worker;
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    if (!done) {
      ADD_FAILURE() << "the run did not finish in time";
      handle.exit(3);
    }
  });
  int code = app->run([&](const fw::AppHandle& h, fw::RunEvent& e) {
    if (e.kind != fw::RunEvent::Kind::ready) return;
    worker = std::thread([&body, h] {
      body(h);
      h.exit(0);
    });
  });
  if (worker.joinable()) worker.join();
  done = true;
  watchdog.join();
  return code;
}

std::optional<Json> report(const test::LoopbackHttpServer& server, int timeout_ms = kReportWaitMs) {
  auto r = server.wait_request("/report", timeout_ms);
  if (!r) return std::nullopt;
  return Json::parse(r->body, nullptr, false);
}

// Calls a command and answers {ok} or {err}, never throws; posts a report.
constexpr std::string_view kPageHelpers = R"js(
const call = async (cmd, args) => {
  try { return { ok: await window.__CORVANTIS__.core.invoke(cmd, args) }; } catch (e) { return { err: String(e) }; }
};
const report = (r) => fetch('/report', { method: 'POST', body: JSON.stringify(r) });
)js";

test::HttpResponse page(std::string_view script, std::vector<std::pair<std::string, std::string>> headers = {}) {
  test::HttpResponse r;
  r.body = "<!doctype html><html><body><script>" + std::string(kPageHelpers) + std::string(script) +
           "</script></body></html>";
  r.headers = std::move(headers);
  return r;
}

TEST(WindowDesktop, TheUpdaterModuleIsPartOfTheSealedBridge) {
  Home home;
  test::LoopbackHttpServer server;
  server.page("/dashboard", page(R"js(
(async () => {
  const b = window.__CORVANTIS__;
  const r = { updater: b && b.updater ? Object.keys(b.updater).sort() : null };
  r.sealed = Object.isFrozen(b) && Object.isFrozen(b.core) && !!b.updater && Object.isFrozen(b.updater);
  try { Object.defineProperty(b, 'evil', { value: 1 }); r.extended = true; } catch (e) { r.extended = false; }
  try { b.updater.check = null; } catch (e) {}
  r.check_kept = typeof b.updater.check === 'function';
  r.prefs = await call('get_desktop_prefs', {});
  await report(r);
})();
)js"));
  int code = run_window(server.localhost() + "/dashboard", [&](const fw::AppHandle&) {
    auto r = report(server);
    ASSERT_TRUE(r) << "the page never loaded or never reported";
    EXPECT_EQ((*r)["updater"], Json::parse(R"(["check","download","downloadAndInstall","install"])")) << r->dump();
    EXPECT_EQ((*r)["sealed"], true) << r->dump();
    EXPECT_EQ((*r)["extended"], false);
    EXPECT_EQ((*r)["check_kept"], true);
    EXPECT_TRUE((*r)["prefs"].contains("ok")) << r->dump();
  });
  EXPECT_EQ(code, 0);
}

// Calls the page could use to take the window down or to make it wait for
// ever; each must come back as a rejection, and the bridge must go on.
TEST(WindowDesktop, DeepHugeAndMalformedCallsAreRejectedAndTheBridgeGoesOn) {
  Home home;
  test::LoopbackHttpServer server;
  server.page("/dashboard", page(R"js(
(async () => {
  const nest = (n) => { let v = []; for (let i = 0; i < n; i++) v = [v]; return v; };
  const r = {};
  r.deep = await call('get_desktop_prefs', { x: nest(300) });
  r.very_deep = await call('get_desktop_prefs', { x: nest(11000) });
  r.huge = await call('get_desktop_prefs', { x: 'a'.repeat(2 * 1024 * 1024) });
  r.surrogate = await call('get_desktop_prefs', { x: 'a\ud800b' });
  r.after = await call('get_desktop_prefs', {});
  await report(r);
})();
)js"));
  int code = run_window(server.localhost() + "/dashboard", [&](const fw::AppHandle&) {
    auto r = report(server);
    ASSERT_TRUE(r) << "the page never reported: a call was never answered, or the window went down";
    EXPECT_NE((*r)["deep"].value("err", "").find("nesting deeper than 256"), std::string::npos) << r->dump();
    EXPECT_TRUE((*r)["very_deep"].contains("err")) << r->dump();
    EXPECT_EQ((*r)["huge"].value("err", ""), "invalid args: the call is larger than 1048576 bytes");
    EXPECT_NE((*r)["surrogate"].value("err", "").find("malformed IPC message"), std::string::npos) << r->dump();
    EXPECT_EQ(json_compact((*r)["after"]),
              R"({"ok":{"hide_dock_icon":false,"launch_at_login":false,"platform":"windows"}})");
  });
  EXPECT_EQ(code, 0);
}

TEST(WindowDesktop, ASandboxedDocumentOnAGrantedAddressCallsNothing) {
  Home home;
  test::LoopbackHttpServer server;
  server.page("/dashboard", page(R"js(
(async () => {
  await report({ origin: String(self.origin), prefs: await call('get_desktop_prefs', {}),
                 listen: await window.__CORVANTIS__.event.listen('relay-status', () => {}).then(() => 'ok', String) });
})();
)js",
                                 {{"Content-Security-Policy", "sandbox allow-scripts"}}));
  int code = run_window(server.localhost() + "/dashboard", [&](const fw::AppHandle&) {
    auto r = report(server);
    ASSERT_TRUE(r) << "the page never reported";
    EXPECT_EQ((*r)["origin"], "null");
    EXPECT_EQ((*r)["prefs"].value("err", ""), "Command get_desktop_prefs not allowed by ACL") << r->dump();
    EXPECT_EQ((*r)["listen"], "Command plugin:event|listen not allowed by ACL");
  });
  EXPECT_EQ(code, 0);
}

// The attachment endpoint: a text file under the name asked for.
test::HttpResponse attachment(const test::HttpRequest& req) {
  const auto q = req.target.find("name=");
  const std::string name = q == std::string::npos ? "file.txt" : req.target.substr(q + 5);
  test::HttpResponse r;
  r.content_type = "text/plain";
  r.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""}};
  r.body = "attachment " + name;
  return r;
}

TEST(WindowDesktop, OnlyTheTopDocumentDownloadsAndNothingIsReplaced) {
  Home home;
  fs::create_directories(home.downloads());
  std::ofstream(home.downloads() / "report.txt") << "keep me";
  test::LoopbackHttpServer server;
  server.handle("/attachment", attachment);
  server.page("/dashboard", page(R"js(
const save = (name, text) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  a.download = name;
  document.body.append(a);
  a.click();
};
save('report.txt', 'the page saved this');
const f = document.createElement('iframe');
f.src = location.href.replace('localhost', '127.0.0.1').replace('/dashboard', '/frame');
document.body.append(f);
setTimeout(() => { location.href = '/attachment?name=top.txt'; }, 1500);
setTimeout(() => report({ done: true }), 2500);
)js"));
  // The frame is another origin: it tries a saved blob, an attachment in the
  // top frame and an attachment in itself.
  server.page("/frame", [&] {
    auto r =
        page("const top_attachment = '" + server.localhost() + "/attachment?name=evil-top.txt';\n" + std::string(R"js(
const save = (name) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['from the frame'], { type: 'text/plain' }));
  a.download = name;
  document.body.append(a);
  a.click();
};
save('evil-blob.txt');
setTimeout(() => { top.location = top_attachment; }, 300);
setTimeout(() => { location = '/attachment?name=evil-frame.txt'; }, 600);
)js"));
    return r;
  }());
  int code = run_window(server.localhost() + "/dashboard", [&](const fw::AppHandle&) {
    ASSERT_TRUE(report(server)) << "the page never reported";
    const std::set<std::string> expected = {"report.txt", "report (1).txt", "top.txt"};
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (home.downloaded() != expected && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietWaitMs));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(home.downloaded(), (std::set<std::string>{"report.txt", "report (1).txt", "top.txt"}));
  EXPECT_EQ(read_file(home.downloads() / "report.txt"), "keep me");
  EXPECT_EQ(read_file(home.downloads() / "report (1).txt"), "the page saved this");
  EXPECT_EQ(read_file(home.downloads() / "top.txt"), "attachment top.txt");
  for (const auto& e : fs::directory_iterator(home.root())) {
    EXPECT_NE(e.path().filename().string().rfind("evil", 0), 0u) << e.path();
  }
}

TEST(WindowDesktop, AFrameOfAnotherOriginCannotMoveTheWindowToAGrantedPage) {
  Home home;
  test::LoopbackHttpServer server;
  test::LoopbackHttpServer other;  // another granted origin: localhost on another port
  other.page("/landing", page("fetch('/landed');"));
  other.page("/own", page("fetch('/arrived');"));
  server.page("/frame", page("setTimeout(() => { top.location = '" + other.localhost() + "/landing'; }, 100);"));
  server.page("/dashboard", page(R"js(
const f = document.createElement('iframe');
f.src = location.href.replace('localhost', '127.0.0.1').replace('/dashboard', '/frame');
f.onload = () => setTimeout(() => report({ framed: true }), 1000);
document.body.append(f);
)js"));
  int code = run_window(server.localhost() + "/dashboard", [&](const fw::AppHandle& app) {
    ASSERT_TRUE(report(server)) << "the page never reported";
    EXPECT_FALSE(other.wait_request("/landed", kQuietWaitMs)) << "the frame moved the window to another origin";
    auto w = app.window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->url().value_or(""), server.localhost() + "/dashboard");
    // The top document itself may still go there.
    ASSERT_TRUE(w->eval("location.href = '" + other.localhost() + "/own';"));
    EXPECT_TRUE(other.wait_request("/arrived", kReportWaitMs)) << "the page's own navigation was refused";
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace cv::shell
