#include "framework/headless.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "framework/bridge.h"

namespace cv::fw {
namespace {

using headless::Call;
using headless::Driver;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Allows the commands of its table in the window "main", for local pages and
// for pages whose origin is in `remote`.
class TableGrant final : public Grant {
 public:
  std::set<std::string, std::less<>> commands;
  std::set<std::string, std::less<>> remote;
  mutable std::vector<std::string> seen;  // "command|local|url|window"

  bool allows(const CallSite& call) const override {
    seen.push_back(std::string(call.command) + "|" + (call.origin.local ? "local" : "remote") + "|" + call.origin.url +
                   "|" + std::string(call.window_label));
    if (call.window_label != "main" || !commands.count(call.command)) return false;
    return call.origin.local || remote.count(origin_of(call.origin.url));
  }
};

struct Counter {
  int value = 0;
};
struct Other {
  std::string name;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grant_ = std::make_shared<TableGrant>();
    grant_->commands = {"echo",
                        "slow",
                        "unhandled",
                        "drop",
                        "plugin:event|listen",
                        "plugin:event|unlisten",
                        "plugin:echo|say",
                        "plugin:echo|zap",
                        "plugin:nope|x",
                        "plugin:event|emit",
                        "plugin:window|start_dragging",
                        "plugin:window|internal_toggle_maximize",
                        "plugin:window|is_visible"};
    grant_->remote = {"https://dash.example", "http://localhost:5173"};
    driver_ = Driver::install(builder_);
    builder_.invoke_handler([this](const AppHandle&, Invoke& call) {
      calls_.push_back(call.command + "|" + call.window_label + "|" + (call.payload.is_bytes() ? "bytes" : "json"));
      if (call.command == "echo") {
        if (call.payload.is_bytes()) return call.responder.resolve(nlohmann::json(call.payload.raw())), true;
        call.responder.resolve(call.payload.json());
        return true;
      }
      if (call.command == "slow") {
        slow_ = call.responder;
        return true;
      }
      if (call.command == "drop") return true;  // takes the call and never answers
      return false;
    });
  }

  Context context() {
    Context c;
    c.identity = {"corvantis", "0.1.15", "com.example.corvantis"};
    WindowConfig main;
    main.label = "main";
    main.url = "corvantis://app/index.html";
    WindowConfig other;
    other.label = "other";
    other.url = "corvantis://app/other.html";
    c.windows = {main, other};
    c.grant = grant_;
    c.global_scripts = {"window.extra = 1;"};
    c.own_origin_handler = [](std::string_view url) {
      AssetReply r;
      r.content_type = "text/html";
      r.body = "page for " + std::string(url);
      return r;
    };
    return c;
  }

  void start() { ASSERT_TRUE(driver_->start(builder_.build(context()))); }

  Builder builder_;
  std::shared_ptr<Driver> driver_;
  std::shared_ptr<TableGrant> grant_;
  std::vector<std::string> calls_;  // loop thread
  Responder slow_;
};

TEST_F(HeadlessTest, ManagedStateIsFoundByTypeAndAnUnmanagedTypeIsNot) {
  builder_.manage(std::make_shared<Counter>(Counter{7}));
  start();
  auto app = driver_->app();
  ASSERT_NE(app.state<Counter>(), nullptr);
  EXPECT_EQ(app.state<Counter>()->value, 7);
  EXPECT_EQ(app.state<Other>(), nullptr);
}

TEST_F(HeadlessTest, ManagingATypeTwiceIsFatalAndKeepsTheFirst) {
  builder_.manage(std::make_shared<Counter>(Counter{1}));
  builder_.manage(std::make_shared<Counter>(Counter{2}));
  EXPECT_THAT(driver_->fatal(),
              ElementsAre("state for type 'cv::fw::(anonymous namespace)::Counter' is already being managed"));
  start();
  EXPECT_EQ(driver_->app().state<Counter>()->value, 1);
}

TEST(HeadlessDeathTest, DuplicateStateEndsTheProcessByDefault) {
  EXPECT_DEATH(
      {
        Builder b;
        b.manage(std::make_shared<Counter>());
        b.manage(std::make_shared<Counter>());
      },
      "state for type 'cv::fw::\\(anonymous namespace\\)::Counter' is already being managed");
}

TEST_F(HeadlessTest, InvokeKeyIsRandomPerRun) {
  Builder other;
  EXPECT_EQ(builder_.invoke_key().size(), 32u);
  EXPECT_NE(builder_.invoke_key(), other.invoke_key());
}

struct CallCase {
  const char* name;
  Call call;
  std::optional<headless::Reply> expected;  // nothing: the call gets no answer
};

TEST_F(HeadlessTest, CallsAreCheckedThenDispatched) {
  struct EchoPlugin : Plugin {
    std::string name() const override { return "echo"; }
    bool handle(const AppHandle&, Invoke& call) override {
      if (call.command != "say") return false;
      return call.responder.resolve(std::string("\"said\"")), true;
    }
  };
  builder_.plugin(std::make_shared<EchoPlugin>());
  start();
  auto obj = nlohmann::json{{"a", 1}};
  auto call = [&](std::string cmd, std::string url = "", std::string window = "main") {
    Call c;
    c.command = std::move(cmd);
    c.payload = InvokePayload(obj);
    c.frame_url = std::move(url);
    c.window = std::move(window);
    return c;
  };
  auto wrong_key = call("echo");
  wrong_key.key = std::string(32, '0');
  auto subframe = call("echo");
  subframe.top_frame = false;
  auto bytes = call("echo");
  bytes.payload = InvokePayload::bytes("raw");
  // A sandboxed document on an allowed address has an opaque origin.
  auto sandboxed = call("echo", "https://dash.example/dashboard");
  sandboxed.frame_origin = "null";
  auto sandboxed_local = call("echo");
  sandboxed_local.frame_origin = "null";
  auto ok = [](std::string body) { return headless::Reply{true, std::move(body)}; };
  auto no = [](std::string body) { return headless::Reply{false, std::move(body)}; };

  const CallCase cases[] = {
      {"own command from the own origin", call("echo"), ok(R"({"a":1})")},
      {"bytes payload reaches the handler as bytes", bytes, ok(R"("raw")")},
      {"wrong invoke key: dropped", wrong_key, std::nullopt},
      {"sub-frame: no bridge, nothing sent", subframe, std::nullopt},
      {"window without bridge", call("echo", "", "other"), std::nullopt},
      {"command outside the grant", call("get_secret"), no("Command get_secret not allowed by ACL")},
      {"case differs: outside the grant", call("Echo"), no("Command Echo not allowed by ACL")},
      {"allowed remote origin", call("echo", "https://dash.example/dashboard?x=1#y"), ok(R"({"a":1})")},
      {"localhost on its allowed port", call("echo", "http://localhost:5173/"), ok(R"({"a":1})")},
      {"other remote origin", call("echo", "https://evil.example/"), no("Command echo not allowed by ACL")},
      {"opaque origin on an allowed address", sandboxed, no("Command echo not allowed by ACL")},
      {"opaque origin on the own origin's address", sandboxed_local, no("Command echo not allowed by ACL")},
      {"look-alike of the own origin is remote", call("echo", "corvantis://app.evil/x"),
       no("Command echo not allowed by ACL")},
      {"allowed but nobody handles it", call("unhandled"), no("Command unhandled not found")},
      {"handler takes it and drops it", call("drop"), no("Command drop was dropped without an answer")},
      {"unknown plugin", call("plugin:nope|x"), no("plugin nope not found")},
      {"unknown plugin command", call("plugin:echo|zap"), no("Command zap not found")},
      {"plugin command", call("plugin:echo|say"), ok(R"("said")")},
      {"event plugin has no emit for pages", call("plugin:event|emit"), no("Command emit not found")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = driver_->invoke(c.call, std::chrono::milliseconds(2000));
    ASSERT_EQ(reply.has_value(), c.expected.has_value());
    if (reply) {
      EXPECT_EQ(reply->ok, c.expected->ok);
      EXPECT_EQ(reply->body, c.expected->body);
    }
  }
}

TEST_F(HeadlessTest, TheGrantSeesTheSendingFrameAndWindow) {
  start();
  Call c;
  c.command = "echo";
  c.frame_url = "https://dash.example/a";
  (void)driver_->invoke(c);
  c.frame_url = "";
  (void)driver_->invoke(c);
  EXPECT_THAT(grant_->seen, ElementsAre("echo|remote|https://dash.example/|main", "echo|local|corvantis://app/|main"));
}

TEST_F(HeadlessTest, AnswerComesOnceFromAnyThread) {
  start();
  Call c;
  c.command = "slow";
  auto pending = driver_->begin_invoke(c);
  ASSERT_TRUE(driver_->on_loop([] {}));  // the handler has run
  Responder r;
  ASSERT_TRUE(driver_->on_loop([&] { r = slow_; }));
  bool first = false, second = true;
  std::thread worker([&] {
    first = r.resolve(std::string("[1,2]"));
    second = r.reject("late");
  });
  worker.join();
  auto reply = pending.wait();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->body, "[1,2]");
}

TEST_F(HeadlessTest, ReplyThatIsNotJsonRejects) {
  start();
  Call c;
  c.command = "slow";
  auto pending = driver_->begin_invoke(c);
  ASSERT_TRUE(driver_->on_loop([&] { slow_.resolve(std::string("{not json")); }));
  auto reply = pending.wait();
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_THAT(reply->body, HasSubstr("JSON error"));
}

TEST_F(HeadlessTest, AnswerAfterThePageMovedOnIsDropped) {
  start();
  Call c;
  c.command = "slow";
  auto pending = driver_->begin_invoke(c);
  ASSERT_TRUE(driver_->navigate("main", "https://evil.example/"));
  ASSERT_TRUE(driver_->on_loop([&] { slow_.resolve(std::string("\"secret\"")); }));
  EXPECT_FALSE(pending.wait(std::chrono::milliseconds(200)));
}

TEST_F(HeadlessTest, EventsReachTheirListenersOnly) {
  start();
  auto a = driver_->listen("main", "relay-status");
  auto b = driver_->listen("main", "network-changed");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  auto app = driver_->app();
  ASSERT_TRUE(app.emit("relay-status", std::string(R"({"running":true})")));
  ASSERT_TRUE(app.emit("nobody-listens", nlohmann::json{{"x", 1}}));
  auto got = driver_->delivered("main");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].event, "relay-status");
  EXPECT_EQ(got[0].payload, R"({"running":true})");
  EXPECT_THAT(got[0].listener_ids, ElementsAre(*a));
  ASSERT_EQ(driver_->emitted().size(), 2u);
  EXPECT_EQ(driver_->emitted()[1].payload, R"({"x":1})");

  ASSERT_TRUE(driver_->unlisten("main", "relay-status", *a));
  ASSERT_TRUE(app.emit("relay-status", std::string("{}")));
  EXPECT_EQ(driver_->delivered("main").size(), 1u);
}

TEST_F(HeadlessTest, EmitFromAWorkerThreadArrivesInOrder) {
  start();
  auto id = driver_->listen("main", "tick");
  ASSERT_TRUE(id);
  auto app = driver_->app();
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) (void)app.emit("tick", nlohmann::json(i));
  });
  worker.join();
  ASSERT_TRUE(driver_->on_loop([] {}));
  auto got = driver_->delivered("main");
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].payload, std::to_string(i));
}

TEST_F(HeadlessTest, ANewDocumentHasNoListeners) {
  start();
  ASSERT_TRUE(driver_->listen("main", "relay-status"));
  ASSERT_TRUE(driver_->navigate("main", "corvantis://app/index.html"));
  ASSERT_TRUE(driver_->app().emit("relay-status", std::string("{}")));
  EXPECT_TRUE(driver_->delivered("main").empty());
}

TEST_F(HeadlessTest, BadEventNamesAndPayloadsAreRefused) {
  start();
  EXPECT_THAT(driver_->listen("main", "bad name").message(), HasSubstr("Event name must include only"));
  EXPECT_FALSE(driver_->app().emit("x y", std::string("{}")));
  EXPECT_FALSE(driver_->app().emit("ok", std::string("alert(1)")));
  Call c;
  c.command = "plugin:event|listen";
  c.payload = InvokePayload(nlohmann::json{{"event", "x"}, {"handler", -1}});
  auto reply = driver_->invoke(c);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
}

TEST_F(HeadlessTest, ListeningNeedsTheGrant) {
  start();
  ASSERT_TRUE(driver_->navigate("main", "https://evil.example/"));
  EXPECT_EQ(driver_->listen("main", "relay-status").message(), "Command plugin:event|listen not allowed by ACL");
}

TEST_F(HeadlessTest, BridgeIsInjectedIntoMainOnlyBeforeTheGlobalScripts) {
  start();
  auto main = driver_->injected("main");
  ASSERT_EQ(main.size(), 3u);
  EXPECT_EQ(main[0], bridge_script(builder_.invoke_key()));
  EXPECT_THAT(main[0], HasSubstr(builder_.invoke_key()));
  EXPECT_EQ(main[1], "window.extra = 1;");
  EXPECT_EQ(main[2], seal_script()) << "the modules of the global scripts come before the seal";
  EXPECT_THAT(driver_->injected("other"), ElementsAre("window.extra = 1;"));
}

TEST_F(HeadlessTest, MenuClicksReachEveryMenuListener) {
  std::vector<std::string> seen;  // loop thread
  builder_.on_menu_event([&](const AppHandle&, const MenuEvent& e) { seen.push_back("app:" + e.id); });
  std::shared_ptr<MenuItem> toggle;
  builder_.setup([&](const AppHandle& app) -> Status {
    auto quit = app.menu_item("app_quit", "Quit", true, "CmdOrCtrl+Q");
    auto off = app.menu_item("off", "Off", false);
    auto undo = app.predefined(PredefinedItem::undo);
    if (!quit || !off || !undo) return make_error("items");
    auto file = app.submenu("File", {*quit, *off, *undo});
    if (!file) return file.error();
    if (Status s = app.set_menu(std::make_shared<Menu>(std::vector{*file})); !s) return s;
    auto t = app.check_item("toggle", "Toggle", true, false);
    if (!t) return t.error();
    toggle = *t;
    TrayIconOptions o;
    o.menu = std::make_shared<Menu>(std::vector{toggle});
    o.on_menu_event = [&](const AppHandle&, const MenuEvent& e) { seen.push_back("tray:" + e.id); };
    return app.create_tray(std::move(o)).ok() ? Status{} : make_error("tray");
  });
  start();
  ASSERT_TRUE(driver_->click_menu("app_quit"));
  ASSERT_TRUE(driver_->click_menu("toggle"));
  EXPECT_TRUE(toggle->is_checked());
  EXPECT_THAT(driver_->click_menu("off").message(), "menu item off is disabled");
  EXPECT_THAT(driver_->click_menu("missing").message(), "no menu item missing is shown");
  ASSERT_TRUE(driver_->on_loop([] {}));
  EXPECT_THAT(seen, ElementsAre("app:app_quit", "tray:app_quit", "app:toggle", "tray:toggle"));
  auto state = driver_->window_state("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->menu, driver_->app_menu());
}

TEST_F(HeadlessTest, ItemChangesFromAWorkerThreadShow) {
  std::shared_ptr<MenuItem> status;
  builder_.setup([&](const AppHandle& app) -> Status {
    auto s = app.menu_item("fleet_status", "Fleet: Ready", false);
    if (!s) return s.error();
    status = *s;
    return {};
  });
  start();
  std::thread worker([&] { EXPECT_TRUE(status->set_text("Fleet: 3 online")); });
  worker.join();
  EXPECT_EQ(status->text(), "Fleet: 3 online");
  EXPECT_FALSE(status->set_checked(true));  // not a check item
}

TEST(AcceleratorTest, ParsesTheUsualForms) {
  struct Case {
    const char* text;
    bool ok;
    bool ctrl, shift, alt;
    const char* key;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", true, true, false, false, "Q"},
      {"CmdOrCtrl+R", true, true, false, false, "R"},
      {"ctrl+shift+z", true, true, true, false, "Z"},
      {"Alt+F4", true, false, false, true, "F4"},
      {"Ctrl+PageDown", true, true, false, false, "PageDown"},
      {"Ctrl+", false, false, false, false, ""},
      {"Hyper+Q", false, false, false, false, ""},
      {"Ctrl+F25", false, false, false, false, ""},
      {"", false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = Accelerator::parse(c.text);
    ASSERT_EQ(a.ok(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(a->ctrl, c.ctrl);
    EXPECT_EQ(a->shift, c.shift);
    EXPECT_EQ(a->alt, c.alt);
    EXPECT_EQ(a->key, c.key);
  }
}

TEST_F(HeadlessTest, BadAcceleratorFailsTheItem) {
  start();
  EXPECT_THAT(driver_->app().menu_item("x", "X", true, "Ctrl+Nope").message(), HasSubstr("invalid accelerator"));
}

TEST_F(HeadlessTest, TrayEventsReachThatIconOnly) {
  std::vector<std::string> seen;  // loop thread
  builder_.setup([&](const AppHandle& app) -> Status {
    for (const char* id : {"one", "two"}) {
      TrayIconOptions o;
      o.id = id;
      o.tooltip = "tip";
      o.on_event = [&seen](TrayIcon& t, const TrayIconEvent& e) {
        seen.push_back(t.id() + ":" + std::to_string(static_cast<int>(e.button)) + ":" +
                       std::to_string(static_cast<int>(e.state)));
      };
      if (!app.create_tray(std::move(o))) return make_error("tray");
    }
    return {};
  });
  start();
  ASSERT_TRUE(driver_->tray_click(MouseButton::left, "two"));
  EXPECT_FALSE(driver_->tray_click(MouseButton::left));  // two icons: the id is needed
  ASSERT_TRUE(driver_->on_loop([] {}));
  EXPECT_THAT(seen, ElementsAre("two:0:1", "two:0:0"));
}

TEST_F(HeadlessTest, TrayImageAndTooltip) {
  start();
  auto app = driver_->app();
  TrayIconOptions o;
  RgbaImage bad{2, 2, std::vector<std::uint8_t>(3)};
  o.icon = bad;
  EXPECT_THAT(app.create_tray(o).message(), HasSubstr("does not match"));
  o.icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  o.tooltip = "corvantis v0.1.15";
  auto tray = app.create_tray(o);
  ASSERT_TRUE(tray);
  EXPECT_THAT((*tray)->id(), HasSubstr("-1"));
  ASSERT_TRUE((*tray)->set_tooltip("changed"));
  auto trays = driver_->trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].tooltip, "changed");
  ASSERT_TRUE(trays[0].icon);
  EXPECT_EQ(trays[0].icon->rgba.size(), 4u);
}

TEST_F(HeadlessTest, ClosePreventedKeepsTheWindow) {
  builder_.on_window_event([](const std::shared_ptr<Window>& w, WindowEvent& e) {
    if (e.kind != WindowEvent::Kind::close_requested) return;
    (void)w->hide();
    e.prevent_close();
  });
  start();
  EXPECT_EQ(driver_->request_close("main").value_or(true), false);
  auto state = driver_->window_state("main");
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->visible);
  EXPECT_FALSE(state->closed);
  EXPECT_NE(driver_->app().window("main"), nullptr);
}

TEST_F(HeadlessTest, ClosingTheLastWindowEndsTheLoop) {
  std::vector<std::string> events;  // loop thread
  builder_.on_window_event([&](const std::shared_ptr<Window>& w, WindowEvent& e) {
    events.push_back(w->label() + ":" + std::to_string(static_cast<int>(e.kind)));
  });
  start();
  auto main = driver_->app().window("main");
  ASSERT_EQ(driver_->request_close("main").value_or(false), true);
  EXPECT_EQ(driver_->app().window("main"), nullptr);
  EXPECT_THAT(main->show().message(), "window main is closed");
  EXPECT_FALSE(driver_->wait_exit(std::chrono::milliseconds(50)));  // "other" is still open
  ASSERT_EQ(driver_->request_close("other").value_or(false), true);
  EXPECT_EQ(driver_->wait_exit(), 0);
  EXPECT_THAT(events, ElementsAre("main:0", "main:1", "other:0", "other:1"));
}

TEST_F(HeadlessTest, RunCallbackCanKeepTheLoopAfterTheLastWindow) {
  ASSERT_TRUE(driver_->start(builder_.build(context()), [](const AppHandle&, RunEvent& e) {
    if (e.kind == RunEvent::Kind::exit_requested && !e.code) e.prevent_exit();
  }));
  ASSERT_TRUE(driver_->request_close("main"));
  ASSERT_TRUE(driver_->request_close("other"));
  EXPECT_FALSE(driver_->wait_exit(std::chrono::milliseconds(50)));
  driver_->app().exit(3);
  EXPECT_EQ(driver_->wait_exit(), 3);
}

TEST_F(HeadlessTest, WindowOperationsRunOnTheMainThread) {
  std::thread::id loop_thread;
  builder_.setup([&](const AppHandle&) -> Status {
    loop_thread = std::this_thread::get_id();
    return {};
  });
  start();
  auto app = driver_->app();
  auto w = app.window("main");
  ASSERT_NE(w, nullptr);
  std::thread worker([&] {
    EXPECT_FALSE(app.is_main_thread());
    EXPECT_TRUE(w->hide());
    EXPECT_EQ(w->is_visible().value_or(true), false);
    EXPECT_TRUE(w->show());
    EXPECT_TRUE(w->set_focus());
    EXPECT_TRUE(w->set_skip_taskbar(true));
    EXPECT_TRUE(w->set_theme(Theme::dark));
    EXPECT_TRUE(w->eval("window.__corvantisTriggerScan && window.__corvantisTriggerScan();"));
    auto where = app.call_on_main_thread<std::thread::id>([] { return std::this_thread::get_id(); });
    ASSERT_TRUE(where);
    EXPECT_EQ(*where, loop_thread);
  });
  worker.join();
  auto s = driver_->window_state("main");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->visible);
  EXPECT_TRUE(s->focused);
  EXPECT_TRUE(s->skip_taskbar);
  EXPECT_EQ(s->theme, Theme::dark);
  EXPECT_THAT(driver_->scripts("main"),
              ElementsAre("window.__corvantisTriggerScan && window.__corvantisTriggerScan();"));
}

TEST_F(HeadlessTest, DragRegionsMoveAndMaximiseTheWindow) {
  start();
  Call c;
  c.command = "plugin:window|start_dragging";
  ASSERT_TRUE(driver_->invoke(c).value_or(headless::Reply{}).ok);
  c.command = "plugin:window|internal_toggle_maximize";
  ASSERT_TRUE(driver_->invoke(c).value_or(headless::Reply{}).ok);
  c.command = "plugin:window|is_visible";
  EXPECT_EQ(driver_->invoke(c).value_or(headless::Reply{}).body, "Command is_visible not found");
  auto s = driver_->window_state("main");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->drags, 1);
  EXPECT_TRUE(s->maximized);
  EXPECT_THAT(bridge_script("k"), HasSubstr(std::string(kDragAttribute)));
}

TEST_F(HeadlessTest, NavigationOutsideTheAllowedPlacesIsRefused) {
  auto c = context();
  c.navigation_allowed = [](std::string_view url) { return origin_of(url) == "corvantis://app"; };
  ASSERT_TRUE(driver_->start(builder_.build(c)));
  auto w = driver_->app().window("main");
  EXPECT_THAT(w->navigate("https://evil.example/").message(), HasSubstr("is not allowed"));
  EXPECT_FALSE(driver_->navigate("main", "https://evil.example/"));
  EXPECT_TRUE(driver_->navigate("main", "corvantis://app/other.html"));
  EXPECT_EQ(w->url().value_or(""), "corvantis://app/other.html");
}

TEST_F(HeadlessTest, NavigateNeedsAnAbsoluteUrl) {
  start();
  auto w = driver_->app().window("main");
  EXPECT_FALSE(w->navigate("/dashboard"));
  ASSERT_TRUE(w->navigate("https://dash.example/dashboard"));
  EXPECT_EQ(w->url().value_or(""), "https://dash.example/dashboard");
}

TEST_F(HeadlessTest, FailedSetupIsFatal) {
  builder_.setup([](const AppHandle&) -> Status { return make_error("no tray"); });
  EXPECT_EQ(driver_->start(builder_.build(context())).message(), "Failed to setup app: no tray");
  EXPECT_EQ(driver_->wait_exit(), 1);
}

TEST_F(HeadlessTest, ExitAndRestart) {
  builder_.program("/opt/corvantis/corvantis").args({"--no-network-scans"});
  start();
  driver_->app().restart();
  EXPECT_EQ(driver_->wait_exit(), 0);
  EXPECT_TRUE(driver_->restart_requested());
  // The program given at start-up, not a path looked up at restart time.
  EXPECT_EQ(driver_->respawned(), (std::vector<std::string>{"/opt/corvantis/corvantis", "--no-network-scans"}));
  EXPECT_FALSE(driver_->app().run_on_main_thread([] {}));
  EXPECT_EQ(driver_->app().window("main"), nullptr);
}

TEST_F(HeadlessTest, OwnOriginIsServedByTheContextHandler) {
  start();
  auto r = driver_->fetch("corvantis://app/dashboard");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "page for corvantis://app/dashboard");
  EXPECT_FALSE(driver_->fetch("https://dash.example/"));
}

TEST_F(HeadlessTest, PluginsAreInitialisedWithTheirSettings) {
  struct Updater : Plugin {
    nlohmann::json got;
    std::string name() const override { return "updater"; }
    Status initialize(const AppHandle&, const nlohmann::json& settings) override {
      got = settings;
      return settings.contains("pubkey") ? Status{} : make_error("no key");
    }
  };
  auto updater = std::make_shared<Updater>();
  builder_.plugin(updater);
  auto c = context();
  c.plugin_settings = {{"updater", {{"pubkey", "k"}}}};
  ASSERT_TRUE(driver_->start(builder_.build(c)));
  EXPECT_EQ(updater->got["pubkey"], "k");

  Builder b2;
  auto d2 = Driver::install(b2);
  b2.plugin(std::make_shared<Updater>());
  EXPECT_EQ(b2.build(context()).message(), "plugin updater: no key");
}

TEST(OriginTest, OriginOfUrls) {
  EXPECT_EQ(origin_of("corvantis://app/index.html"), "corvantis://app");
  EXPECT_EQ(origin_of("HTTPS://Dash.Example:8443/x?y#z"), "https://dash.example:8443");
  EXPECT_EQ(origin_of("https://dash.example:443/"), "https://dash.example");
  EXPECT_EQ(origin_of("http://localhost:80"), "http://localhost");
  EXPECT_EQ(origin_of("http://localhost:443/"), "http://localhost:443");
  EXPECT_EQ(origin_of("https://user@dash.example/"), "https://dash.example");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of("/relative"), "");
}

}  // namespace
}  // namespace cv::fw
