#include "relay/relay_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "relay/relay_config.h"
#include "relay/testing/relay_harness.h"

namespace cv::relay {
namespace {

// A run context outside a loop, on a runtime of the test's own.
struct RunFixture {
  RunFixture() : runtime(rt::RuntimeOptions{2}), sender(1) {
    env->runtime = &runtime;
    state->state.generation = 1;
  }
  RelayRun make_run(std::uint64_t my_generation) {
    return RelayRun{RelayConfig{"https://s", "", "", "home", "PC"},
                    "cv_enr_x",
                    sender.subscribe(),
                    state,
                    slot,
                    my_generation,
                    env};
  }
  bool handle(RelayRun& run, const std::string& text, RelayConnection& conn) {
    return rt::block_on(handle_relay_message(text, run, conn)).value();
  }

  rt::Runtime runtime;
  std::shared_ptr<RelayEnv> env = std::make_shared<RelayEnv>();
  std::shared_ptr<SharedRelayState> state = std::make_shared<SharedRelayState>();
  std::shared_ptr<AppHandleSlot> slot = std::make_shared<AppHandleSlot>();
  rt::WatchSender<std::uint64_t> sender;
};

class RelayProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("cv-relay-proto-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    profile_.emplace(root_);
  }
  void TearDown() override {
    profile_.reset();
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
};

TEST_F(RelayProtocol, RegisteredTakesIdAndTokenByTheirRules) {
  RunFixture f;
  struct Case {
    const char* message;
    const char* device_id;
    bool saved;
  };
  const Case cases[] = {
      {R"({"type":"registered","id":"a","device_id":"b","device_token":"cv_dev_1"})", "a", true},
      {R"({"type":"registered","id":7,"device_id":"b"})", "keep", false},
      {R"({"type":"registered","device_id":"b","device_token":""})", "b", false},
      {R"({"type":"registered","id":""})", "", false},
  };
  for (const auto& c : cases) {
    delete_relay_config();
    auto run = f.make_run(1);
    run.config.device_id = "keep";
    RelayConnection conn{false, std::make_shared<Outbox>(4)};
    EXPECT_FALSE(f.handle(run, c.message, conn));
    EXPECT_TRUE(conn.registered);
    EXPECT_EQ(run.config.device_id, c.device_id) << c.message;
    EXPECT_EQ(f.state->state.device_id, c.device_id) << c.message;
    EXPECT_TRUE(f.state->state.connected);
    EXPECT_EQ(load_relay_config().has_value(), c.saved) << c.message;
    EXPECT_EQ(run.enroll_token.empty(), c.saved) << "a granted token replaces the enroll token";
  }
}

// A run that a stop or a new start has replaced must not bring the
// enrollment back or delete the new one.
TEST_F(RelayProtocol, SupersededRunLeavesTheFileAlone) {
  RunFixture f;
  f.state->state.generation = 2;
  auto stale = f.make_run(1);
  RelayConnection conn{false, std::make_shared<Outbox>(4)};
  EXPECT_FALSE(f.handle(stale, R"({"type":"registered","id":"a","device_token":"cv_dev_1"})", conn));
  EXPECT_FALSE(load_relay_config()) << "no save after the stop";
  EXPECT_FALSE(f.state->state.connected) << "no status write either";

  ASSERT_TRUE(save_relay_config(RelayConfig{"https://s", "d", "cv_dev_new", "home", "PC"}).ok());
  EXPECT_TRUE(f.handle(stale, R"({"type":"config_update","is_site_relay":false})", conn));
  EXPECT_TRUE(load_relay_config()) << "the newer run's enrollment stays";
}

TEST_F(RelayProtocol, ConfigUpdateNeedsTheLiteralFalse) {
  RunFixture f;
  auto run = f.make_run(1);
  RelayConnection conn{false, std::make_shared<Outbox>(4)};
  for (const char* text :
       {R"({"type":"config_update","is_site_relay":"false"})", R"({"type":"config_update","is_site_relay":true})",
        R"({"type":"config_update"})", R"({"type":"CONFIG_UPDATE","is_site_relay":false})"}) {
    EXPECT_FALSE(f.handle(run, text, conn)) << text;
  }
  f.state->state.running = true;
  EXPECT_TRUE(f.handle(run, R"({"type":"config_update","is_site_relay":false})", conn));
  EXPECT_FALSE(f.state->state.running);
}

TEST_F(RelayProtocol, ErrorMessageDefaultsAndMasking) {
  RunFixture f;
  auto run = f.make_run(1);
  RelayConnection conn{true, std::make_shared<Outbox>(4)};
  f.state->state.connected = true;
  EXPECT_FALSE(f.handle(run, R"({"type":"error"})", conn));
  EXPECT_EQ(f.state->state.last_error, "Relay registration rejected");
  EXPECT_FALSE(f.state->state.connected);
  EXPECT_FALSE(f.handle(run, R"({"type":"error","message":"bad token=cv_dev_SECRETVALUE"})", conn));
  EXPECT_EQ(f.state->state.last_error, "bad token=[redacted]");
}

// A flood of commands waits for the action permits; it never runs more
// actions at once than the gate allows, and every reply arrives.
TEST_F(RelayProtocol, CommandFloodIsBoundedAndAnsweredInFull) {
  RunFixture f;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  f.env->permits = std::make_shared<ActionPermits>(3);
  f.env->run_action = [&](std::string_view, const Json&) -> Json {
    const int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --running;
    return Json{{"ok", true}};
  };
  auto outbox = std::make_shared<Outbox>(kRelayOutboxCapacity);
  constexpr int kCommands = 100;
  for (int i = 0; i < kCommands; ++i) {
    (void)f.runtime.spawn(relay_command_task("ping", std::to_string(i), Json::object(), outbox, f.env));
  }
  int received = 0;
  auto drain = [&]() -> Task<void> {
    while (received < kCommands) {
      auto msg = co_await outbox->receive();
      if (!msg) break;
      ++received;
    }
  };
  ASSERT_TRUE(f.runtime.spawn(drain).wait().ok());
  EXPECT_EQ(received, kCommands);
  EXPECT_LE(peak.load(), 3);
}

}  // namespace
}  // namespace cv::relay
