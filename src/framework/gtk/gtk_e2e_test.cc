// End-to-end tests of the gtk backend: a real window and web engine under a
// virtual display, a session bus of their own (run through xvfb-run and
// dbus-run-session by CTest). The GTK loop runs on the test's main thread;
// each test's checks run on a worker thread and talk to the app through its
// handle, while the page reports what it saw through the bridge.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "framework/app.h"
#include "framework/gtk.h"
#include "tests/desktop/fake_tray_host.h"
#include "tests/desktop/loopback_http.h"

// The backend's releases of the engine's script replies, with the thread
// each ran on: the test binary is linked with --wrap for this one function.
namespace {
std::mutex g_releases_mu;
std::vector<std::thread::id> g_releases;
}  // namespace
extern "C" void __real_webkit_script_message_reply_unref(void* reply);
extern "C" void __wrap_webkit_script_message_reply_unref(void* reply) {
  {
    std::lock_guard lock(g_releases_mu);
    g_releases.push_back(std::this_thread::get_id());
  }
  __real_webkit_script_message_reply_unref(reply);
}

namespace cv::fw {
namespace {

std::vector<std::thread::id> reply_releases() {
  std::lock_guard lock(g_releases_mu);
  return g_releases;
}

void forget_reply_releases() {
  std::lock_guard lock(g_releases_mu);
  g_releases.clear();
}

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr auto kPageWait = 30s;     // a cold web engine start under Xvfb is slow
constexpr auto kLoopLimit = 90s;    // the whole test; the loop ends itself after this
constexpr auto kQuietWait = 500ms;  // time for stray calls to show up
// Time for a tray icon without a host to give up on the bus and fall back to
// a status icon (the indicator library waits 100 ms once the bus says no
// host is there).
constexpr auto kFallbackWait = 1500ms;

// Allows every command but "forbidden", from the own origin in window main.
class LocalGrant final : public Grant {
 public:
  bool allows(const CallSite& call) const override {
    std::lock_guard lock(mu);
    seen.push_back(std::string(call.command) + "|" + (call.origin.local ? "local" : "remote") + "|" + call.origin.url);
    return call.origin.local && call.window_label == "main" && call.command != "forbidden";
  }
  mutable std::mutex mu;
  mutable std::vector<std::string> seen;
};

const char kIndexPage[] = R"(<!doctype html><html><body><script>
(async function () {
  const r = {};
  r.bridge = typeof window.__CORVANTIS__;
  r.handler_visible = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvantis);
  try { r.echo = await window.__CORVANTIS__.core.invoke('echo', { a: 1 }); } catch (e) { r.echo_error = String(e); }
  try { await window.__CORVANTIS__.core.invoke('forbidden', {}); r.forbidden = 'resolved'; } catch (e) { r.forbidden = String(e); }
  try { r.bytes = await window.__CORVANTIS__.core.invoke('echo', new Uint8Array([104, 105])); } catch (e) { r.bytes_error = String(e); }
  try { await window.__CORVANTIS__.core.invoke('unknown_cmd', {}); } catch (e) { r.unknown = String(e); }
  await window.__CORVANTIS__.event.listen('ping', function (e) {
    window.__CORVANTIS__.core.invoke('report', { event: e.payload });
  });
  await window.__CORVANTIS__.core.invoke('report', r);
})();
</script></body></html>)";

// The top page holds a frame of another origin; it reports once the frame
// has tried everything it can and a little time has passed.
const char kFramePage[] = R"(<!doctype html><html><body><script>
window.addEventListener('message', function (e) {
  if (!e.data || !e.data.iframe_done) return;
  setTimeout(function () {
    window.__CORVANTIS__.core.invoke('report', { iframe: e.data, top_origin: location.origin });
  }, 500);
});
</script><iframe src="corvantis://other/iframe.html?key=@KEY@"></iframe></body></html>)";

const char kIframePage[] = R"(<!doctype html><html><body><script>
(function () {
  const key = new URLSearchParams(location.search).get('key');
  const call = function (from) {
    return { __corvantis: 'invoke', id: 7, key: key, cmd: 'report', args: { from: from } };
  };
  try { parent.postMessage(call('iframe-to-parent'), '*'); } catch (e) {}
  try { window.postMessage(call('iframe-to-self'), '*'); } catch (e) {}
  let direct = 'absent';
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvantis;
  if (h) { direct = 'present'; try { h.postMessage(JSON.stringify({ key: key, cmd: 'report', origin: 'corvantis://app', url: 'corvantis://app/', payload: { from: 'iframe-direct' } })); } catch (e) {} }
  let parentBridge = 'unreachable';
  try { parentBridge = typeof parent.__CORVANTIS__; } catch (e) {}
  setTimeout(function () {
    parent.postMessage({ iframe_done: true, bridge: typeof window.__CORVANTIS__, direct: direct, parent_bridge: parentBridge, origin: location.origin }, '*');
  }, 300);
})();
</script></body></html>)";

std::string path_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  auto slash = url.find('/', scheme + 3);
  if (slash == std::string_view::npos) return "/";
  auto end = url.find_first_of("?#", slash);
  return std::string(url.substr(slash, end == std::string_view::npos ? std::string_view::npos : end - slash));
}

class Harness {
 public:
  Harness() { grant = std::make_shared<LocalGrant>(); }

  std::shared_ptr<LocalGrant> grant;
  std::map<std::string, std::string> pages;
  std::function<bool(std::string_view)> navigation_allowed;
  std::optional<RgbaImage> icon;
  // Takes a call before the harness's own commands when it returns true.
  std::function<bool(Invoke&)> on_call;
  Builder builder;

  // Runs the app with a window "main" on `start_url`; `body` runs on a worker
  // thread and the app ends when it returns.
  int run(const std::string& start_url, const std::function<void(const AppHandle&)>& body) {
    builder.backend(gtk::make_backend());
    builder.invoke_handler([this](const AppHandle&, Invoke& call) {
      record(call);
      if (on_call && on_call(call)) return true;
      if (call.command == "echo") {
        if (call.payload.is_bytes()) return call.responder.resolve(nlohmann::json(call.payload.raw())), true;
        return call.responder.resolve(call.payload.json()), true;
      }
      if (call.command == "report") {
        {
          std::lock_guard lock(mu_);
          if (call.payload.is_json()) reports_.push_back(call.payload.json());
        }
        cv_.notify_all();
        return call.responder.resolve(std::string("true")), true;
      }
      return false;
    });
    Context c;
    c.identity = {"corvantis", "0.1.15", "com.example.corvantis"};
    WindowConfig w;
    w.label = "main";
    w.title = "corvantis";
    w.url = start_url;
    c.windows = {w};
    c.grant = grant;
    c.navigation_allowed = navigation_allowed;
    c.default_window_icon = icon;
    c.own_origin_handler = [this](std::string_view url) {
      AssetReply r;
      auto it = pages.find(path_of(url));
      if (it == pages.end()) {
        r.status = 404;
        r.content_type = "text/plain";
        return r;
      }
      r.content_type = "text/html";
      r.body = it->second;
      return r;
    };
    auto app = builder.build(std::move(c));
    if (!app) {
      ADD_FAILURE() << app.message();
      return -1;
    }
    AppHandle handle = app->handle();
    std::thread worker;
    guint limit = 0;
    int code = app->run([&](const AppHandle& h, RunEvent& e) {
      if (e.kind != RunEvent::Kind::ready) return;
      worker = std::thread([&body, h] {
        body(h);
        h.exit(0);
      });
      limit = g_timeout_add_seconds(
          static_cast<guint>(std::chrono::seconds(kLoopLimit).count()),
          [](gpointer data) -> gboolean {
            ADD_FAILURE() << "the test did not finish in time";
            static_cast<AppHandle*>(data)->exit(2);
            return G_SOURCE_REMOVE;
          },
          &handle);
    });
    if (worker.joinable()) worker.join();
    if (limit) g_source_remove(limit);
    return code;
  }

  // The first report for which `match` holds, waiting up to `timeout`.
  std::optional<nlohmann::json> wait_report(const std::function<bool(const nlohmann::json&)>& match,
                                            std::chrono::milliseconds timeout = kPageWait) {
    std::unique_lock lock(mu_);
    std::optional<nlohmann::json> found;
    cv_.wait_for(lock, timeout, [&] {
      for (auto& r : reports_) {
        if (match(r)) {
          found = r;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void record(const Invoke& call) {
    std::lock_guard lock(mu_);
    std::string from = call.payload.is_json() && call.payload.json().is_object() && call.payload.json().contains("from")
                           ? call.payload.json()["from"].dump()
                           : "";
    calls_.push_back(call.command + "|" + call.origin.url + "|" + from);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<nlohmann::json> reports_;
  std::vector<std::string> calls_;
};

auto has(const char* key) {
  return [key](const nlohmann::json& r) { return r.is_object() && r.contains(key); };
}

// The program's toplevel window (the one with the title the harness gives
// it); main thread only.
GtkWindow* toplevel() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    if (GTK_IS_WINDOW(l->data) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "corvantis") == 0) {
      found = GTK_WINDOW(l->data);
    }
  }
  g_list_free(all);
  return found;
}

TEST(GtkDesktop, PageOnTheOwnOriginCallsCommandsAndReceivesEvents) {
  Harness h;
  h.pages["/index.html"] = kIndexPage;
  int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
    auto r = h.wait_report(has("bridge"));
    ASSERT_TRUE(r) << "the page never loaded or never reported";
    EXPECT_EQ((*r)["bridge"], "object");
    EXPECT_EQ((*r)["handler_visible"], "undefined") << "the native handler must only exist in the relay's world";
    EXPECT_EQ((*r)["echo"], nlohmann::json({{"a", 1}})) << r->dump();
    EXPECT_EQ((*r)["forbidden"], "Command forbidden not allowed by ACL");
    EXPECT_EQ((*r)["bytes"], "hi") << r->dump();
    EXPECT_EQ((*r)["unknown"], "Command unknown_cmd not found");
    {
      std::lock_guard lock(h.grant->mu);
      ASSERT_FALSE(h.grant->seen.empty());
      EXPECT_EQ(h.grant->seen.front(), "echo|local|corvantis://app/");
    }
    ASSERT_TRUE(app.emit("ping", nlohmann::json{{"n", 1}}));
    auto ev = h.wait_report(has("event"), 10s);
    ASSERT_TRUE(ev) << "the native event never reached the page";
    EXPECT_EQ((*ev)["event"], nlohmann::json({{"n", 1}}));
    auto w = app.window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->url().value_or(""), "corvantis://app/index.html");
  });
  EXPECT_EQ(code, 0);
}

TEST(GtkDesktop, FrameOfAnotherOriginCanCallNothing) {
  Harness h;
  std::string page = kFramePage;
  page.replace(page.find("@KEY@"), 5, h.builder.invoke_key());
  h.pages["/frame.html"] = page;
  h.pages["/iframe.html"] = kIframePage;
  int code = h.run("corvantis://app/frame.html", [&](const AppHandle&) {
    auto r = h.wait_report(has("iframe"));
    ASSERT_TRUE(r) << "the page or its frame never loaded";
    const auto& f = (*r)["iframe"];
    EXPECT_EQ(f["origin"], "corvantis://other");
    EXPECT_EQ((*r)["top_origin"], "corvantis://app");
    EXPECT_EQ(f["bridge"], "undefined");
    EXPECT_EQ(f["direct"], "absent");
    EXPECT_EQ(f["parent_bridge"], "unreachable");
    std::this_thread::sleep_for(kQuietWait);
    for (const auto& c : h.calls()) EXPECT_THAT(c, ::testing::Not(HasSubstr("iframe-"))) << c;
    std::lock_guard lock(h.grant->mu);
    // Every call the grant saw came from the top page itself.
    ASSERT_FALSE(h.grant->seen.empty());
    for (const auto& s : h.grant->seen) EXPECT_EQ(s, "report|local|corvantis://app/");
  });
  EXPECT_EQ(code, 0);
}

TEST(GtkDesktop, PreventedCloseHidesTheWindowAndThePageKeepsRunning) {
  Harness h;
  h.pages["/index.html"] = kIndexPage;
  h.builder.on_window_event([](const std::shared_ptr<Window>& w, WindowEvent& e) {
    if (e.kind != WindowEvent::Kind::close_requested) return;
    (void)w->hide();
    e.prevent_close();
  });
  // A menu bar with the kinds of items the program uses; its texts change
  // from the test's thread while the window shows it.
  std::shared_ptr<MenuItem> reload, check;
  std::atomic<int> menu_events{0};
  h.builder.on_menu_event([&](const AppHandle&, const MenuEvent&) { menu_events++; });
  h.builder.setup([&](const AppHandle& app) -> Status {
    auto r = app.menu_item("app_reload", "Reload Dashboard", true, "CmdOrCtrl+R");
    auto c = app.check_item("toggle", "Toggle", true, false);
    auto sep = app.separator();
    auto cut = app.predefined(PredefinedItem::cut);
    if (!r || !c || !sep || !cut) return make_error("items");
    reload = *r;
    check = *c;
    auto file = app.submenu("File", {reload, *sep, check});
    auto edit = app.submenu("Edit", {*cut});
    if (!file || !edit) return make_error("submenus");
    return app.set_menu(std::make_shared<Menu>(std::vector{*file, *edit}));
  });
  int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
    ASSERT_TRUE(h.wait_report(has("bridge"))) << "the page never loaded";
    EXPECT_TRUE(reload->set_text("Reload"));
    EXPECT_TRUE(check->set_checked(true));
    EXPECT_TRUE(check->is_checked());
    ASSERT_TRUE(app.call_on_main_thread([] {}));
    EXPECT_EQ(menu_events.load(), 0) << "a check mark set by the program is no click";
    auto w = app.window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->is_visible().value_or(false), true);
    ASSERT_TRUE(w->close());
    EXPECT_EQ(w->is_visible().value_or(true), false);
    EXPECT_EQ(app.window("main"), w);
    ASSERT_TRUE(w->eval("window.__CORVANTIS__.core.invoke('report', { evaluated: location.href });"));
    auto r = h.wait_report(has("evaluated"), 10s);
    ASSERT_TRUE(r) << "the script never ran in the hidden window's page";
    EXPECT_EQ((*r)["evaluated"], "corvantis://app/index.html");
    ASSERT_TRUE(w->show());
    EXPECT_EQ(w->is_visible().value_or(false), true);
  });
  EXPECT_EQ(code, 0);
}

TEST(GtkDesktop, TopFrameStaysWithinTheAllowedPlaces) {
  Harness h;
  h.pages["/index.html"] = kIndexPage;
  h.pages["/next.html"] =
      "<!doctype html><script>window.__CORVANTIS__.core.invoke('report', { next: location.href });</script>";
  h.navigation_allowed = [](std::string_view url) { return url.substr(0, 16) == "corvantis://app/"; };
  int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
    ASSERT_TRUE(h.wait_report(has("bridge"))) << "the page never loaded";
    auto w = app.window("main");
    ASSERT_NE(w, nullptr);
    // The page itself tries to leave, then goes to an allowed page.
    ASSERT_TRUE(w->eval("location.href = 'corvantis://elsewhere/next.html';"));
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_EQ(w->url().value_or(""), "corvantis://app/index.html");
    ASSERT_TRUE(w->eval("location.href = 'corvantis://app/next.html';"));
    auto r = h.wait_report(has("next"), 10s);
    ASSERT_TRUE(r) << "the allowed page never loaded";
    EXPECT_EQ((*r)["next"], "corvantis://app/next.html");
  });
  EXPECT_EQ(code, 0);
}

// ------------------------------------------------------------------ tray host

using test::FakeTrayHost;
using test::own_session_connection;

TEST(GtkDesktop, TrayHostSeesTheMenuAndAClickReachesTheHandler) {
  FakeTrayHost host;
  ASSERT_TRUE(host.owns_name()) << "no session bus, or another tray host runs";
  Harness h;
  h.pages["/index.html"] = "<!doctype html><title>tray</title>";
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> clicks;
  std::shared_ptr<MenuItem> toggle;
  h.builder.setup([&](const AppHandle& app) -> Status {
    auto open = app.menu_item("open", "Open corvantis");
    auto sep = app.separator();
    auto t = app.check_item("toggle_menubar_only", "Hide from Taskbar when Closed", true, false);
    if (!open || !sep || !t) return make_error("items");
    toggle = *t;
    TrayIconOptions o;
    o.menu = std::make_shared<Menu>(std::vector{*open, *sep, toggle});
    o.tooltip = "corvantis v0.1.15";
    o.icon = RgbaImage{2, 2, std::vector<std::uint8_t>(16, 200)};
    o.on_menu_event = [&](const AppHandle&, const MenuEvent& e) {
      {
        std::lock_guard lock(mu);
        clicks.push_back(e.id);
      }
      cv.notify_all();
    };
    return app.create_tray(std::move(o)) ? Status{} : make_error("tray");
  });
  int code = h.run("corvantis://app/index.html", [&](const AppHandle&) {
    auto item = host.wait_item(kPageWait);
    ASSERT_TRUE(item) << "the tray icon never registered with the host";
    EXPECT_EQ(host.item_property(*item, "Title").value_or(""), "corvantis v0.1.15");
    auto entries = host.menu(*item);
    ASSERT_TRUE(entries) << "the item's menu could not be read";
    std::map<std::string, gint32> labels;
    for (const auto& e : *entries) labels[e.label] = e.id;
    ASSERT_TRUE(labels.count("Open corvantis")) << "labels seen: " << labels.size();
    ASSERT_TRUE(labels.count("Hide from Taskbar when Closed"));

    for (const char* label : {"Open corvantis", "Hide from Taskbar when Closed"})
      ASSERT_TRUE(host.click(*item, labels[label]));
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return clicks.size() >= 2; })) << "the click never reached the handler";
    EXPECT_EQ(clicks[0], "open");
    EXPECT_EQ(clicks[1], "toggle_menubar_only");
    EXPECT_TRUE(toggle->is_checked());
  });
  EXPECT_EQ(code, 0);
}

bool watcher_name_has_owner() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* r =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (r) {
    g_variant_get(r, "(b)", &owned);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return owned;
}

// With no tray host the indicator shows a status icon instead and looks its
// image up in the folder the backend saved it to; the app must run on, take
// new images and end normally.
TEST(GtkDesktop, TrayWithoutAHostFallsBackToAStatusIconAndTheAppRunsOn) {
  ASSERT_FALSE(watcher_name_has_owner()) << "a tray host runs on this session bus";
  Harness h;
  h.pages["/index.html"] = "<!doctype html><title>no host</title>";
  std::weak_ptr<TrayIcon> made_tray;  // the app holds it, and releases it on its own thread
  h.builder.setup([&](const AppHandle& app) -> Status {
    TrayIconOptions o;
    o.tooltip = "corvantis v0.1.15";
    o.icon = RgbaImage{2, 2, std::vector<std::uint8_t>(16, 200)};
    auto made = app.create_tray(std::move(o));
    if (!made) return made.error();
    made_tray = *made;
    return {};
  });
  int code = h.run("corvantis://app/index.html", [&](const AppHandle&) {
    std::this_thread::sleep_for(kFallbackWait);
    auto tray = made_tray.lock();
    ASSERT_NE(tray, nullptr);
    Status icon = tray->set_icon(RgbaImage{3, 3, std::vector<std::uint8_t>(36, 90)});
    EXPECT_TRUE(icon) << icon.message();
    Status tooltip = tray->set_tooltip("corvantis v0.1.16");
    EXPECT_TRUE(tooltip) << tooltip.message();
    std::this_thread::sleep_for(kQuietWait);
  });
  EXPECT_EQ(code, 0);
}

// ------------------------------------------------------------------ window

TEST(GtkDesktop, TheWindowShowsTheDefaultIcon) {
  Harness h;
  h.pages["/index.html"] = "<!doctype html><title>icon</title>";
  h.icon = RgbaImage{4, 2, std::vector<std::uint8_t>(32, 128)};
  int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
    int width = 0, height = 0;
    ASSERT_TRUE(app.call_on_main_thread([&] {
      GtkWindow* w = toplevel();
      GdkPixbuf* icon = w ? gtk_window_get_icon(w) : nullptr;
      if (icon) {
        width = gdk_pixbuf_get_width(icon);
        height = gdk_pixbuf_get_height(icon);
      }
    }));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
  });
  EXPECT_EQ(code, 0);
}

// Plays the desktop portal's settings on the session bus: answers the colour
// scheme and announces its changes, as the desktop does when the user
// switches between light and dark.
class FakePortal {
 public:
  explicit FakePortal(guint32 scheme) : scheme_(scheme) {
    bus_ = own_session_connection();
    if (!bus_) return;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {nullptr}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* r =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) {
      guint32 reply = 0;
      g_variant_get(r, "(u)", &reply);
      owned_ = reply == 1;
      g_variant_unref(r);
    }
  }
  ~FakePortal() {
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }
  bool owns_name() const { return owned_; }
  void change(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  static constexpr char kXml[] = R"(<node><interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface></node>)";

  // Runs on the connection's worker thread (no main context of its own).
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                      GDBusMethodInvocation* inv, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(v)", g_variant_new("v", g_variant_new_uint32(self->scheme_))));
  }

  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  std::atomic<guint32> scheme_;
};

bool prefers_dark(const AppHandle& app) {
  gboolean dark = FALSE;
  (void)app.call_on_main_thread(
      [&] { g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr); });
  return dark;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(GtkDesktop, SystemThemeFollowsTheDesktopAsItChanges) {
  FakePortal portal(1);  // prefers dark
  ASSERT_TRUE(portal.owns_name()) << "no session bus, or a desktop portal runs";
  Harness h;
  h.pages["/index.html"] = "<!doctype html><title>theme</title>";
  int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
    auto w = app.window("main");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->set_theme(Theme::light));
    EXPECT_FALSE(prefers_dark(app));
    ASSERT_TRUE(w->set_theme(std::nullopt));
    EXPECT_TRUE(eventually([&] { return prefers_dark(app); })) << "system did not take the desktop's dark scheme";
    portal.change(2);  // the user switches the desktop to light
    EXPECT_TRUE(eventually([&] { return !prefers_dark(app); })) << "system did not follow the desktop to light";
    portal.change(1);
    EXPECT_TRUE(eventually([&] { return prefers_dark(app); })) << "system did not follow the desktop back to dark";
    // A chosen theme holds whatever the desktop does.
    ASSERT_TRUE(w->set_theme(Theme::light));
    portal.change(1);
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_FALSE(prefers_dark(app));
  });
  EXPECT_EQ(code, 0);
}

// Typing and the keys the page handles itself go through GTK as the
// keyboard's would; main thread only.
void send_key(GtkWindow* window, guint keyval, GdkModifierType state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.hardware_keycode = n > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    e->key.group = n > 0 ? static_cast<guint8>(keys[0].group) : 0;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  g_free(keys);
}

void focus_window(GtkWindow* window) {
  gtk_window_present(window);
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = TRUE;
  gdk_event_set_device(e,
                       gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)))));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// The Edit submenu's item with this label; main thread only.
GtkMenuItem* edit_item(GtkWindow* window, const char* label) {
  std::function<GtkMenuItem*(GtkWidget*)> find = [&](GtkWidget* w) -> GtkMenuItem* {
    if (GTK_IS_MENU_ITEM(w)) {
      if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(w)), label) == 0) return GTK_MENU_ITEM(w);
      GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
      if (sub) {
        if (GtkMenuItem* m = find(sub)) return m;
      }
    }
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkMenuItem* out = nullptr;
    for (GList* c = children; c && !out; c = c->next) out = find(GTK_WIDGET(c->data));
    g_list_free(children);
    return out;
  };
  return find(GTK_WIDGET(window));
}

const char kEditPage[] = R"(<!doctype html><html><body><input id="f"><div id="term" tabindex="0">term</div><script>
const keys = [];
term.addEventListener('keydown', (e) => {
  if (e.key === 'Control' || e.key === 'Shift') return;
  keys.push((e.ctrlKey ? 'C-' : '') + (e.shiftKey ? 'S-' : '') + e.key.toLowerCase());
  e.preventDefault();
});
window.state = (n) => window.__CORVANTIS__.core.invoke('report', { n: n, value: f.value, start: f.selectionStart,
                                                                  end: f.selectionEnd, keys: keys });
f.focus();
window.__CORVANTIS__.core.invoke('report', { ready: true });
</script></body></html>)";

TEST(GtkDesktop, EditItemsActOnThePageAndKeysThePageHandlesReachIt) {
  Harness h;
  h.pages["/edit.html"] = kEditPage;
  h.builder.setup([&](const AppHandle& app) -> Status {
    std::vector<std::shared_ptr<MenuItem>> items;
    for (auto which : {PredefinedItem::undo, PredefinedItem::redo, PredefinedItem::cut, PredefinedItem::copy,
                       PredefinedItem::paste, PredefinedItem::select_all}) {
      auto item = app.predefined(which);
      if (!item) return item.error();
      items.push_back(*item);
    }
    auto edit = app.submenu("Edit", items);
    if (!edit) return edit.error();
    return app.set_menu(std::make_shared<Menu>(std::vector{*edit}));
  });
  int code = h.run("corvantis://app/edit.html", [&](const AppHandle& app) {
    ASSERT_TRUE(h.wait_report(has("ready"))) << "the page never loaded";
    auto w = app.window("main");
    int n = 0;
    auto state = [&]() -> nlohmann::json {
      const int id = ++n;
      EXPECT_TRUE(w->eval("state(" + std::to_string(id) + ");"));
      auto r = h.wait_report([id](const nlohmann::json& j) { return j.value("n", 0) == id; }, 10s);
      return r.value_or(nlohmann::json::object());
    };
    auto on_main = [&](const std::function<void(GtkWindow*)>& f) {
      ASSERT_TRUE(app.call_on_main_thread([&] { f(toplevel()); }));
    };
    auto menu = [&](const char* label) {
      on_main([&](GtkWindow* win) {
        GtkMenuItem* item = edit_item(win, label);
        ASSERT_NE(item, nullptr) << label;
        gtk_menu_item_activate(item);
      });
    };
    on_main([](GtkWindow* win) { focus_window(win); });
    on_main([](GtkWindow* win) {
      for (guint key : {GDK_KEY_h, GDK_KEY_e, GDK_KEY_l, GDK_KEY_l, GDK_KEY_o}) send_key(win, key, GdkModifierType{});
    });
    ASSERT_TRUE(eventually([&] { return state()["value"] == "hello"; })) << state().dump();

    menu("Select All");
    EXPECT_TRUE(eventually([&] {
      auto s = state();
      return s["start"] == 0 && s["end"] == 5;
    })) << state().dump();
    menu("Copy");
    ASSERT_TRUE(w->eval("f.setSelectionRange(5, 5);"));
    menu("Paste");
    EXPECT_TRUE(eventually([&] { return state()["value"] == "hellohello"; })) << state().dump();
    menu("Select All");
    menu("Cut");
    EXPECT_TRUE(eventually([&] { return state()["value"] == ""; })) << state().dump();
    menu("Paste");
    EXPECT_TRUE(eventually([&] { return state()["value"] == "hellohello"; })) << state().dump();
    menu("Undo");
    EXPECT_TRUE(eventually([&] { return state()["value"] == ""; })) << state().dump();
    menu("Redo");
    EXPECT_TRUE(eventually([&] { return state()["value"] == "hellohello"; })) << state().dump();

    // A terminal handles the editing shortcuts itself: they must reach it
    // rather than the menu's accelerators.
    ASSERT_TRUE(w->eval("term.focus();"));
    on_main([](GtkWindow* win) {
      const auto ctrl = GDK_CONTROL_MASK;
      const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
      send_key(win, GDK_KEY_c, ctrl);
      send_key(win, GDK_KEY_v, ctrl);
      send_key(win, GDK_KEY_a, ctrl);
      send_key(win, GDK_KEY_z, ctrl);
      send_key(win, GDK_KEY_Z, ctrl_shift);
      send_key(win, GDK_KEY_x, ctrl);
    });
    const nlohmann::json expected = {"C-c", "C-v", "C-a", "C-z", "C-S-z", "C-x"};
    EXPECT_TRUE(eventually([&] { return state()["keys"] == expected; })) << state().dump();
    EXPECT_EQ(state()["value"], "hellohello") << "the keys meant for the terminal edited the field";

    // In the field the same keys edit.
    ASSERT_TRUE(w->eval("f.focus();"));
    on_main([](GtkWindow* win) {
      send_key(win, GDK_KEY_a, GDK_CONTROL_MASK);
      send_key(win, GDK_KEY_x, GDK_CONTROL_MASK);
    });
    EXPECT_TRUE(eventually([&] { return state()["value"] == ""; })) << state().dump();
    on_main([](GtkWindow* win) { send_key(win, GDK_KEY_z, GDK_CONTROL_MASK); });
    EXPECT_TRUE(eventually([&] { return state()["value"] == "hellohello"; })) << state().dump();

    // The toolkit's key for the menu bar still opens it.
    bool opened = false;
    on_main([&](GtkWindow* win) {
      send_key(win, GDK_KEY_F10, GdkModifierType{});
      GtkMenuItem* edit = edit_item(win, "Edit");
      GtkWidget* bar = edit ? gtk_widget_get_parent(GTK_WIDGET(edit)) : nullptr;
      opened = bar && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar)) != nullptr;
      if (bar) gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    });
    EXPECT_TRUE(opened) << "F10 did not reach the menu bar";
  });
  EXPECT_EQ(code, 0);
}

// A worker may hold a window past the end of the loop; letting it go there
// must leave the toolkit's window to the main thread.
TEST(GtkDesktop, AWindowReleasedOnAWorkerAfterTheLoopIsDestroyedOnTheMainThread) {
  std::shared_ptr<Window> held;
  std::thread::id destroyed_on;
  std::atomic<bool> destroyed{false};
  {
    Harness h;
    h.pages["/index.html"] = "<!doctype html><title>held</title>";
    int code = h.run("corvantis://app/index.html", [&](const AppHandle& app) {
      held = app.window("main");
      ASSERT_TRUE(app.call_on_main_thread([&] {
        using Seen = std::pair<std::thread::id*, std::atomic<bool>*>;
        auto on_destroy = +[](GtkWidget*, gpointer data) {
          auto* seen = static_cast<Seen*>(data);
          *seen->first = std::this_thread::get_id();
          seen->second->store(true);
          delete seen;
        };
        g_signal_connect(toplevel(), "destroy", G_CALLBACK(on_destroy), new Seen(&destroyed_on, &destroyed));
      }));
    });
    EXPECT_EQ(code, 0);
  }
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(destroyed.load()) << "the app let the window go although a worker holds it";
  std::thread([&] { held.reset(); }).join();
  for (int i = 0; i < 200 && !destroyed.load(); ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(destroyed.load()) << "the window was never destroyed";
  EXPECT_EQ(destroyed_on, std::this_thread::get_id()) << "the toolkit's window was destroyed off the main thread";
}

// A page's call that a worker still holds past the end of the loop: the
// last reference to its reply goes there, and the engine's reply object must
// still be let go on the main thread.
TEST(GtkDesktop, AReplyReleasedOnAWorkerAfterTheLoopIsReleasedOnTheMainThread) {
  std::mutex mu;
  std::optional<Responder> held;
  {
    Harness h;
    h.pages["/index.html"] = "<!doctype html><script>window.__CORVANTIS__.core.invoke('hold', {});</script>";
    h.on_call = [&](Invoke& call) {
      if (call.command != "hold") return false;
      std::lock_guard lock(mu);
      held = call.responder;
      return true;
    };
    int code = h.run("corvantis://app/index.html", [&](const AppHandle&) {
      EXPECT_TRUE(eventually(
          [&] {
            std::lock_guard lock(mu);
            return held.has_value();
          },
          kPageWait))
          << "the page's call never came";
    });
    EXPECT_EQ(code, 0);
  }
  ASSERT_TRUE(held.has_value());
  forget_reply_releases();
  std::thread([&] { held.reset(); }).join();
  EXPECT_TRUE(reply_releases().empty()) << "the reply was let go on the worker";
  for (int i = 0; i < 200 && reply_releases().empty(); ++i) g_main_context_iteration(nullptr, FALSE);
  const auto releases = reply_releases();
  ASSERT_FALSE(releases.empty()) << "the reply was never let go";
  for (const auto& id : releases) EXPECT_EQ(id, std::this_thread::get_id()) << "let go off the main thread";
}

// A page that signs in (a cookie) and stores a value, then runs `then`.
test::HttpResponse storing_page(const std::string& then) {
  test::HttpResponse page;
  page.headers = {{"Set-Cookie", "session=abc123; Max-Age=86400; Path=/; HttpOnly"}};
  page.body =
      "<!doctype html><script>localStorage.setItem('kept', 'yes');setTimeout(() => " + then + ", 200);</script>";
  return page;
}

// A fresh folder under the temporary folder.
std::filesystem::path temp_folder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The dashboard's sign-in is a cookie: it must survive a restart, with the
// rest of what the page stored, in an owner-only folder.
TEST(GtkDesktop, CookiesAndLocalStorageSurviveARestart) {
  test::LoopbackHttpServer server;
  server.page("/sign-in", storing_page("fetch('/signed-in')"));
  test::HttpResponse check;
  check.body = "<!doctype html><script>fetch('/stored?kept=' + localStorage.getItem('kept'));</script>";
  server.page("/check", check);

  const std::filesystem::path root = temp_folder("gtk-e2e-data");
  ASSERT_FALSE(root.empty());
  const std::filesystem::path data = root / "webview";
  {
    Harness h;
    h.builder.data_directory(data.string());
    int code = h.run(server.localhost() + "/sign-in", [&](const AppHandle&) {
      ASSERT_TRUE(server.wait_request("/signed-in", 30000)) << "the sign-in page never loaded";
    });
    EXPECT_EQ(code, 0);
  }
  {
    Harness h;
    h.builder.data_directory(data.string());
    int code = h.run(server.localhost() + "/check", [&](const AppHandle&) {
      auto page = server.wait_request("/check", 30000);
      ASSERT_TRUE(page) << "the second run never loaded its page";
      EXPECT_EQ(page->headers["cookie"], "session=abc123");
      auto stored = server.wait_request("/stored", 30000);
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->target, "/stored?kept=yes");
    });
    EXPECT_EQ(code, 0);
  }
  struct stat st {};
  ASSERT_EQ(lstat(data.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(root);
}

// A link planted where the web data folder goes is never written through:
// the page still opens, its data kept for this run only.
TEST(GtkDesktop, AWebDataFolderThatIsALinkIsNotFollowed) {
  test::LoopbackHttpServer server;
  server.page("/page", storing_page("fetch('/stored?kept=' + localStorage.getItem('kept'))"));

  const std::filesystem::path root = temp_folder("gtk-e2e-link");
  ASSERT_FALSE(root.empty());
  const std::filesystem::path elsewhere = root / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, root / "webview");
  {
    Harness h;
    h.builder.data_directory((root / "webview").string());
    ::testing::internal::CaptureStderr();
    int code = h.run(server.localhost() + "/page", [&](const AppHandle&) {
      auto stored = server.wait_request("/stored", 30000);
      ASSERT_TRUE(stored) << "the page did not open";
      EXPECT_EQ(stored->target, "/stored?kept=yes") << "the page's storage did not work for the run";
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_THAT(err, HasSubstr("the web data is kept for this run only"));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(root / "webview"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "the web engine wrote through the link";
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace cv::fw
