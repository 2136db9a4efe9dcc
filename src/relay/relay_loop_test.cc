// The relay run against an in-process fake of the service's agent socket.
#include "relay/relay_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "diag/diag_state.h"
#include "relay/testing/fake_relay_server.h"
#include "relay/testing/relay_harness.h"

namespace cv::relay {
namespace {

using namespace std::chrono_literals;
using testing::Awaitable;
using testing::FakeRelayServer;
using testing::RelayHarness;
using testing::ServerConn;
using testing::ServerLog;
namespace http = testing::http;
namespace websocket = testing::websocket;

constexpr const char* kEnroll = "cv_enr_ENROLLTOKEN42";
constexpr const char* kDeviceToken = "cv_dev_DEVICETOKEN77";

std::string read_text_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

diag::RelayDiagnostics trace() { return diag::lock_diag_state()->relay_trace; }

RelayConfig saved_for(const FakeRelayServer& server) {
  return RelayConfig{server.server_url(), "dev-1", kDeviceToken, "home", "PC"};
}

// Registers, then answers nothing further while reading everything.
Awaitable<void> register_and_drain(ServerConn& c) {
  if (co_await c.accept_and_register("dev-1", kDeviceToken)) co_await c.drain();
}

TEST(RelayLoop, EnrollsRegistersSavesAndSendsTelemetry) {
  FakeRelayServer server(register_and_drain);
  RelayHarness h;
  auto started = h.manager().start(server.server_url() + "///", kEnroll, "site-a", "Front desk");
  ASSERT_TRUE(started.ok());
  EXPECT_TRUE(started->running);
  EXPECT_FALSE(started->connected);
  EXPECT_EQ(started->server_url, server.server_url());

  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
  EXPECT_EQ(h.manager().status().device_id, "dev-1");
  ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.messages.size() >= 3; }));
  {
    std::lock_guard lock(server.log().mu);
    EXPECT_EQ(server.log().targets.at(0), std::string("/ws/agent?token=") + kEnroll);
    EXPECT_EQ(server.log().user_agents.at(0), "corvantis-durudadaz/0.1.15");
    const Json& reg = server.log().messages.at(0);
    EXPECT_EQ(reg["type"], "register");
    EXPECT_EQ(reg["site_id"], "site-a");
    EXPECT_EQ(reg["name"], "Front desk");
    EXPECT_EQ(reg["hostname"], "test-pc");
    EXPECT_EQ(reg["ip"], "10.77.0.9");
    EXPECT_FALSE(reg.contains("device_id"));
    const Json& tel = server.log().messages.at(1);
    EXPECT_EQ(tel, (Json{{"type", "telemetry"},
                         {"addr", "10.77.0.9"},
                         {"ip", "10.77.0.9"},
                         {"is_site_relay", true},
                         {"uptime", "1m"}}));
  }
  // The granted enrollment is on disk, its token sealed.
  auto saved = load_relay_config();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (RelayConfig{server.server_url(), "dev-1", kDeviceToken, "site-a", "Front desk"}));
  EXPECT_EQ(read_text_file(h.config_file()).find("DEVICETOKEN77"), std::string::npos);
  EXPECT_EQ(trace().last_stage, "connected");

  // Telemetry keeps to its period: neither a flood nor silence.
  std::this_thread::sleep_for(600ms);
  const auto telemetry = server.log().of_type("telemetry").size();
  EXPECT_GE(telemetry, 3u);
  EXPECT_LE(telemetry, 7u);

  // Every status change reached the page, running first and then connected.
  auto events = h.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["running"], true);
  EXPECT_EQ(events.front()["connected"], false);
  EXPECT_EQ(h.payloads().back().rfind(R"({"running":true,"connected":true,)", 0), 0u);
}

TEST(RelayLoop, AnswersEveryCommandOnItsConnection) {
  std::atomic<int> scans{0};
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.accept_and_register()) co_return;
    const Json commands[] = {
        {{"type", "command"}, {"req_id", "a"}, {"action", "ping"}},
        {{"type", "command"}, {"req_id", "b"}, {"action", "relay_scan"}},
        {{"type", "command"}, {"req_id", "c"}, {"action", "relay_ping"}},
        {{"type", "command"},
         {"req_id", "d"},
         {"action", "relay_fingerprint"},
         {"addr", "10.0.0.2"},
         {"vendor", nullptr}},
        {{"type", "command"}, {"req_id", "e"}, {"action", "relay_wol"}, {"mac", "aa"}},
        {{"type", "command"}, {"action", "RELAY_SCAN"}},
        {{"type", "command"}, {"req_id", 5}},
    };
    for (const auto& cmd : commands) co_await c.send_json(cmd);
    co_await c.drain();
  });
  RelayHarness h(std::nullopt, [&scans](RelayEnv& env) {
    env.run_action = [&scans](std::string_view action, const Json& msg) -> Json {
      if (action == "relay_scan") {
        ++scans;
        return Json{{"ok", true}, {"devices", Json::array({Json{{"addr", "10.0.0.2"}}})}};
      }
      if (action == "relay_fingerprint") {
        return Json{{"addr", msg.value("addr", "")}, {"vendor_was_text", msg["vendor"].is_string()}};
      }
      return run_relay_action(action, msg);
    };
  });
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(server.log().wait([](ServerLog& l) {
    int results = 0;
    for (const auto& m : l.messages) results += m.value("type", "") == "command_result";
    return results == 7;
  })) <<
      [&] {
        std::string out;
        for (const auto& e : diag::lock_diag_state()->logs.snapshot()) out += e.msg + "\n";
        return out;
      }();
  std::map<std::string, Json> by_id;
  for (const auto& r : server.log().of_type("command_result")) by_id[r["req_id"]] = r;
  EXPECT_EQ(by_id["a"], (Json{{"ok", true}, {"pong", true}, {"req_id", "a"}, {"type", "command_result"}}));
  EXPECT_EQ(by_id["b"]["devices"], Json::array({Json{{"addr", "10.0.0.2"}}}));
  EXPECT_EQ(by_id["c"]["error"], "Missing address");
  EXPECT_EQ(by_id["d"],
            (Json{{"addr", "10.0.0.2"}, {"vendor_was_text", false}, {"req_id", "d"}, {"type", "command_result"}}));
  EXPECT_EQ(by_id["e"]["error"], "Invalid MAC address for Wake-on-LAN");
  // Without a req_id the reply carries ""; both unnamed commands land there.
  EXPECT_EQ(by_id[""]["ok"], false);
  EXPECT_EQ(scans.load(), 1);
}

TEST(RelayLoop, ServerErrorsAndIgnoredFramesKeepTheConnection) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.accept_and_register()) co_return;
    co_await c.send("not json");
    co_await c.send("[1,2]");
    co_await c.send(R"({"type":5})");
    co_await c.send(R"({"type":"config_update","is_site_relay":"false"})");
    co_await c.send(R"({"type":"error","message":"Site is paused","code":"paused"})");
    co_await c.send_json({{"type", "command"}, {"req_id", "after"}, {"action", "ping"}});
    co_await c.drain();
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(server.log().wait([](ServerLog& l) {
    for (const auto& m : l.messages) {
      if (m.value("req_id", "") == "after") return true;
    }
    return false;
  }));
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.last_error == "Site is paused"; }));
  EXPECT_FALSE(h.manager().status().connected);
  EXPECT_TRUE(h.manager().status().running);
  EXPECT_EQ(server.log().connections, 1) << "the connection stays open after an error message";
  EXPECT_EQ(trace().last_stage, "server_error");
}

TEST(RelayLoop, ConfigUpdateOffStopsAndForgetsTheEnrollment) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.accept_and_register("dev-1", kDeviceToken)) co_return;
    co_await c.sleep(50ms);
    co_await c.send(R"({"type":"config_update","is_site_relay":false})");
    co_await c.drain();
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.running; }));
  EXPECT_EQ(h.manager().status().last_error, "");
  EXPECT_FALSE(std::filesystem::exists(h.config_file()));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.log().connections, 1) << "no reconnect after the server turned the relay off";
  EXPECT_EQ(trace().last_stage, "stopped");
}

TEST(RelayLoop, CloseFramesEndTheConnectionWithTheirText) {
  struct Case {
    websocket::close_code code;
    const char* reason;
    const char* text;
  };
  const Case cases[] = {
      {websocket::close_code::normal, "bye", "Zorerov Idovi closed (1000): bye"},
      {websocket::close_code::going_away, "", "Zorerov Idovi closed (1001)"},
      {websocket::close_code::none, "", "Zorerov Idovi connection closed"},
  };
  for (const auto& c : cases) {
    FakeRelayServer server([c](ServerConn& conn) -> Awaitable<void> {
      if (!co_await conn.read_request() || !co_await conn.accept()) co_return;
      (void)co_await conn.read_text();  // register
      co_await conn.sleep(50ms);        // the relay is past its register write
      co_await conn.close(c.code, c.reason);
    });
    RelayHarness h;
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(h.wait_status([&](const RelayStatus& s) { return s.last_error == c.text; })) << c.text;
    // The connection is retried.
    EXPECT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 2; })) << c.text;
  }
}

TEST(RelayLoop, HandshakeTimeOutClosesAndRetries) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.read_request() || !co_await c.accept()) co_return;
    co_await c.drain();  // never confirms
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) {
    return s.last_error == "Zorerov Idovi handshake timed out waiting for server confirmation";
  }));
  EXPECT_TRUE(server.log().wait([](ServerLog& l) { return l.close_frames >= 1 && l.connections >= 2; }));
}

TEST(RelayLoop, UpgradeThatNeverAnswersTimesOut) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (co_await c.read_request()) co_await c.sleep(5s);
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(h.wait_status(
      [](const RelayStatus& s) { return s.last_error == "Zorerov Idovi connection timed out after 400ms"; }));
  EXPECT_TRUE(h.manager().status().running);
  EXPECT_GE(trace().connect_attempts, 1u);
}

TEST(RelayLoop, EndOfStreamBeforeAndAfterRegistration) {
  {
    FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
      if (!co_await c.read_request() || !co_await c.accept()) co_return;
      (void)co_await c.read_text();
      // Dropped once the relay is past its register write.
      co_await c.sleep(50ms);
      c.drop();
    });
    RelayHarness h;
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) {
      return s.last_error == "Zorerov Idovi tunnel closed before registration";
    })) << serialize_relay_status(h.manager().status());
  }
  {
    // Two failed attempts raise the delay to 8 steps; the upgrade that
    // follows sets it back to 2 for the wait after the end of its stream.
    std::atomic<int> round{0};
    FakeRelayServer server([&round](ServerConn& c) -> Awaitable<void> {
      const int r = round++;
      if (r < 2) {
        c.drop();
        co_return;
      }
      if (!co_await c.accept_and_register()) co_return;
      if (r == 2) {
        co_await c.sleep(50ms);
        c.drop();
        co_return;
      }
      co_await c.drain();
    });
    RelayHarness h(std::nullopt, [](RelayEnv& env) { env.timings.backoff_step = 50ms; });
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 4; })) << server.log().connections;
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }))
        << serialize_relay_status(h.manager().status());
    EXPECT_EQ(trace().last_stage, "connected");
    std::lock_guard lock(server.log().mu);
    const auto& at = server.log().accepted_at;
    EXPECT_GE(at[2] - at[1], 180ms) << "the second failed wait was 4 steps";
    EXPECT_GE(at[3] - at[2], 90ms);
    EXPECT_LT(at[3] - at[2], 350ms) << "the upgrade set the delay back to 2 steps, not 8";
  }
}

TEST(RelayLoop, RefusedSavedTokenIsForgottenOnlyOnHttp401) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (co_await c.read_request()) co_await c.refuse(http::status::unauthorized);
  });
  RelayHarness h(saved_for(server));
  ASSERT_TRUE(std::filesystem::exists(h.config_file()));
  ASSERT_TRUE(h.manager().start(server.server_url(), "", "home", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.running; }));
  EXPECT_EQ(h.manager().status().last_error,
            "Relay token was revoked or expired \u2014 click Enable Zorerov Idovi to reconnect.");
  EXPECT_FALSE(std::filesystem::exists(h.config_file()));
  EXPECT_EQ(trace().last_stage, "auth_revoked");
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(server.log().connections, 1) << "no retry after a refused saved token";
}

TEST(RelayLoop, RefusalWhileEnrollingKeepsRetrying) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    if (co_await c.read_request()) co_await c.refuse(http::status::unauthorized);
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 3; }));
  const auto s = h.manager().status();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.last_error, "websocket upgrade refused: HTTP 401 Unauthorized");
}

// The old rule looked for "401" anywhere in the error text; a saved token
// must survive an error that merely mentions it, here in the port.
TEST(RelayLoop, ErrorTextMentioning401KeepsTheSavedToken) {
  std::optional<FakeRelayServer> server;
  for (unsigned short port : {14010, 24010, 34010, 44010, 54010, 40100, 40101}) {
    try {
      server.emplace(
          [](ServerConn& c) -> Awaitable<void> {
            c.drop();
            co_return;
          },
          false, nullptr, port);
      break;
    } catch (const std::exception&) {
    }
  }
  ASSERT_TRUE(server) << "no free port with 401 in it";
  const std::string url = server->server_url();
  server.reset();  // refused from now on: "... 127.0.0.1:x401x ... Connection refused"
  RelayHarness h(RelayConfig{url, "dev-1", kDeviceToken, "home", "PC"});
  ASSERT_TRUE(h.manager().start(url, "", "home", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.last_error.find("401") != std::string::npos; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(h.manager().status().running);
  EXPECT_TRUE(std::filesystem::exists(h.config_file()));
}

TEST(RelayLoop, BackOffGrowsToThirtySteps) {
  FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
    c.drop();  // every attempt fails before the upgrade
    co_return;
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 7; }, 15s));
  (void)h.manager().stop_site_relay();
  std::lock_guard lock(server.log().mu);
  const auto& at = server.log().accepted_at;
  const int steps[] = {2, 4, 8, 16, 30, 30};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto expected = steps[i] * testing::short_timings().backoff_step;
    const auto gap = at[i + 1] - at[i];
    EXPECT_GE(gap, expected * 9 / 10) << "wait " << i;
    EXPECT_LT(gap, expected + 400ms) << "wait " << i;
  }
}

TEST(RelayLoop, StopDuringEachWaitEndsTheRun) {
  // During the retry wait: nothing more is tried.
  {
    FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
      c.drop();
      co_return;
    });
    RelayHarness h(std::nullopt, [](RelayEnv& env) { env.timings.backoff_step = 2s; });
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 1; }));
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.last_error.empty(); }));
    const auto stopped = h.manager().stop_site_relay();
    EXPECT_FALSE(stopped.running);
    EXPECT_EQ(stopped.last_error, "");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.log().connections, 1);
  }
  // While connected: a close frame goes out, the status stays as the stop left it.
  {
    FakeRelayServer server(register_and_drain);
    RelayHarness h;
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
    (void)h.manager().stop_site_relay();
    EXPECT_TRUE(server.log().wait([](ServerLog& l) { return l.close_frames == 1; }));
    EXPECT_FALSE(std::filesystem::exists(h.config_file()));
    const auto s = h.manager().status();
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.device_id, "dev-1") << "the last enrollment stays visible";
  }
  // During the connect: the register still goes out, then the close frame.
  {
    FakeRelayServer server([](ServerConn& c) -> Awaitable<void> {
      if (!co_await c.read_request()) co_return;
      co_await c.sleep(150ms);
      if (co_await c.accept()) co_await c.drain();
    });
    RelayHarness h;
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(server.log().wait([](ServerLog& l) { return !l.targets.empty(); }));
    (void)h.manager().shutdown_for_exit();
    EXPECT_TRUE(server.log().wait([](ServerLog& l) { return l.close_frames == 1; }));
    EXPECT_EQ(server.log().of_type("register").size(), 1u);
    EXPECT_FALSE(h.manager().status().running);
  }
  // A new start while connected replaces the run.
  {
    FakeRelayServer server(register_and_drain);
    RelayHarness h;
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
    ASSERT_TRUE(h.manager().start(server.server_url(), "", "", "").ok());
    EXPECT_TRUE(server.log().wait([](ServerLog& l) { return l.close_frames == 1 && l.connections == 2; }));
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
    std::lock_guard lock(server.log().mu);
    EXPECT_EQ(server.log().targets.back(), std::string("/ws/agent?token=") + kDeviceToken)
        << "the second run presents the saved device token";
  }
}

TEST(RelayLoop, NoTokenEndsTheRunAtOnce) {
  FakeRelayServer server(register_and_drain);
  RelayHarness h(saved_for(server));
  // A server other than the saved one: the saved token is not offered.
  ASSERT_TRUE(h.manager().start("http://127.0.0.1:1", "  ", "", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.running; }));
  EXPECT_EQ(h.manager().status().last_error, "Sign in or mint an enroll token to connect Zorerov Idovi");
  EXPECT_EQ(server.log().connections, 0);
}

TEST(RelayLoop, PlainSocketsOnlyToThisComputer) {
  RelayHarness h;
  ASSERT_TRUE(h.manager().start("http://10.255.255.1:8787", kEnroll, "", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.last_error.empty(); }));
  EXPECT_NE(h.manager().status().last_error.find("ws:// is only allowed to this computer"), std::string::npos)
      << h.manager().status().last_error;
  EXPECT_FALSE(h.manager().start("ftp://relay.example.com", kEnroll, "", "").ok());
}

// A TLS handshake in a sanitized build on a busy machine can outlast the
// scaled-down connect limit; these tests are about the certificate checks.
void allow_slow_tls(RelayEnv& env) {
  env.timings.connect_timeout = std::chrono::seconds(10);
  env.timings.handshake_timeout = std::chrono::seconds(10);
}

TEST(RelayLoopTls, EnrollsOverVerifiedTls) {
  const auto pki = testing::make_test_pki();
  FakeRelayServer server(register_and_drain, true, &pki);
  RelayHarness h(std::nullopt, [&pki](RelayEnv& env) {
    allow_slow_tls(env);
    env.tls.extra_ca_pem = pki.ca_pem;
  });
  ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
}

TEST(RelayLoopTls, RefusesUntrustedOrMismatchedCertificates) {
  const auto pki = testing::make_test_pki();
  const auto other_name = testing::make_test_pki("DNS:relay.other.test");
  struct Case {
    const testing::TestPki* served;
    bool trust_ca;
  };
  for (const Case c : {Case{&pki, false}, Case{&other_name, true}}) {
    FakeRelayServer server(register_and_drain, true, c.served);
    RelayHarness h(std::nullopt, [&](RelayEnv& env) {
      allow_slow_tls(env);
      if (c.trust_ca) env.tls.extra_ca_pem = c.served->ca_pem;
    });
    ASSERT_TRUE(h.manager().start(server.server_url(), kEnroll, "", "").ok());
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.last_error.empty(); }));
    EXPECT_NE(h.manager().status().last_error.find("certificate verify failed"), std::string::npos)
        << h.manager().status().last_error;
    EXPECT_FALSE(h.manager().status().connected);
  }
}

// Fault: the server goes away and comes back again and again.
TEST(RelayLoopFaults, ServerRestartsKeepTheEnrollmentAndTheLoop) {
  auto server = std::make_unique<FakeRelayServer>(register_and_drain);
  const unsigned short port = server->port();
  RelayHarness h(saved_for(*server));
  const std::string before = read_text_file(h.config_file());
  ASSERT_TRUE(h.manager().start(server->server_url(), "", "home", "PC").ok());
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; })) << round;
    server.reset();
    ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.connected; })) << round;
    server = std::make_unique<FakeRelayServer>(register_and_drain, false, nullptr, port);
  }
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return s.connected; }));
  EXPECT_TRUE(h.manager().status().running);
  auto saved = load_relay_config();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->device_token, kDeviceToken);
  EXPECT_EQ(saved->server_url, server->server_url());
  (void)before;
}

// Fault: a canary token must never be readable anywhere the relay reports.
TEST(RelayLoopFaults, CanaryTokenNeverLeaks) {
  const std::string canary_body = "CANARYdoNOTleak9";
  const std::string canary = "cv_dev_" + canary_body;
  const std::string hidden = canary_body.substr(4);  // masking keeps four characters
  FakeRelayServer server([canary](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.accept_and_register("dev-1", canary)) co_return;
    co_await c.send_json({{"type", "error"}, {"message", "token " + canary + " rejected; token=" + canary}});
    co_await c.close(websocket::close_code::policy_error, "bad " + canary);
  });
  RelayHarness h;
  ASSERT_TRUE(h.manager().start(server.server_url(), "cv_enr_" + canary_body, "", "").ok());
  ASSERT_TRUE(server.log().wait([](ServerLog& l) { return l.connections >= 2; }));
  ASSERT_TRUE(h.wait_status([](const RelayStatus& s) { return !s.last_error.empty(); }));
  (void)h.manager().shutdown_for_exit();

  const std::string log_file = read_text_file(h.root() / ".corvantis" / "durudadaz.log");
  EXPECT_FALSE(log_file.empty());
  std::string memory;
  {
    auto diag = diag::lock_diag_state();
    for (const auto& e : diag->logs.snapshot()) memory += e.msg + "\n";
    memory += diag->relay_trace.last_error + diag->relay_trace.last_ws_url_redacted;
  }
  const std::string status = serialize_relay_status(h.manager().status());
  std::string events;
  for (const auto& p : h.payloads()) events += p;
  for (const std::string* where : std::initializer_list<const std::string*>{&log_file, &memory, &status, &events}) {
    EXPECT_EQ(where->find(hidden), std::string::npos) << *where;
  }
  EXPECT_EQ(read_text_file(h.config_file()).find(hidden), std::string::npos);
}

}  // namespace
}  // namespace cv::relay
