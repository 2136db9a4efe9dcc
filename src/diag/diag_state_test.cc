#include "diag/diag_state.h"

#include <limits>

#include <gtest/gtest.h>

namespace cv::diag {
namespace {

DiagEntry entry(int n) {
  DiagEntry e;
  e.ts_ms = static_cast<std::uint64_t>(n);
  e.category = "lan";
  e.level = "info";
  e.msg = "m" + std::to_string(n);
  return e;
}

std::vector<std::string> messages(const ActivityRing& ring) {
  std::vector<std::string> out;
  for (const auto& e : ring.snapshot()) out.push_back(e.msg);
  return out;
}

TEST(ActivityRing, KeepsTheNewestEntriesOldestFirst) {
  ActivityRing ring;
  EXPECT_EQ(kActivityLogCapacity, ring.capacity());
  for (int i = 1; i <= 250; ++i) ring.push_back(entry(i));
  ASSERT_EQ(250u, ring.size());
  EXPECT_EQ("m1", ring.at(0).msg);
  EXPECT_EQ("m250", ring.at(249).msg);

  ring.push_back(entry(251));  // the 251st removes the first
  ASSERT_EQ(250u, ring.size());
  EXPECT_EQ("m2", ring.at(0).msg);
  EXPECT_EQ("m251", ring.at(249).msg);

  for (int i = 252; i <= 1000; ++i) ring.push_back(entry(i));
  auto all = messages(ring);
  ASSERT_EQ(250u, all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ("m" + std::to_string(751 + i), all[i]);
}

TEST(ActivityRing, ClearThenRefill) {
  ActivityRing ring(3);
  for (int i = 0; i < 5; ++i) ring.push_back(entry(i));
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_TRUE(ring.snapshot().empty());
  ring.push_back(entry(7));
  ring.push_back(entry(8));
  EXPECT_EQ((std::vector<std::string>{"m7", "m8"}), messages(ring));
  ring.push_back(entry(9));
  ring.push_back(entry(10));
  EXPECT_EQ((std::vector<std::string>{"m8", "m9", "m10"}), messages(ring));
}

TEST(DiagState, StartsEmptyAndIdle) {
  DiagState s = new_diag_state();
  EXPECT_TRUE(s.logs.empty());
  EXPECT_EQ(RelayDiagnostics{}, s.relay_trace);
  EXPECT_EQ("idle", s.relay_trace.last_stage);
  EXPECT_FALSE(s.last_scan.has_value());
  EXPECT_EQ(0u, s.uptime_sec(s.started));
  EXPECT_EQ(0u, s.uptime_sec(s.started - std::chrono::seconds(5)));
  EXPECT_EQ(2u, s.uptime_sec(s.started + std::chrono::milliseconds(2999)));
}

class RelayTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { lock_diag_state()->relay_trace = RelayDiagnostics{}; }
  static RelayDiagnostics trace() { return lock_diag_state()->relay_trace; }
};

TEST_F(RelayTraceTest, StageErrorAndUrlAreStoredRedacted) {
  const auto before = now_ms();
  record_relay_stage("connecting", std::nullopt, "wss://h.example/ws/agent?token=cv_dev_abcdefgh", true);
  auto t = trace();
  EXPECT_EQ("connecting", t.last_stage);
  EXPECT_EQ(1u, t.connect_attempts);
  EXPECT_EQ("wss://h.example/ws/agent?token=[redacted]", t.last_ws_url_redacted);
  EXPECT_EQ("", t.last_error);
  EXPECT_GE(t.last_updated_ms, before);

  record_relay_stage("error", "bad token cv_enr_12345678", std::nullopt, false);
  t = trace();
  EXPECT_EQ("error", t.last_stage);
  EXPECT_EQ(1u, t.connect_attempts);
  EXPECT_EQ("bad token cv_enr_1234\u2026[redacted]", t.last_error);
  EXPECT_EQ("wss://h.example/ws/agent?token=[redacted]", t.last_ws_url_redacted);
}

TEST_F(RelayTraceTest, AbsentErrorKeepsAndEmptyErrorClears) {
  record_relay_stage("error", "boom", std::nullopt, false);
  record_relay_stage("backoff", std::nullopt, std::nullopt, false);
  EXPECT_EQ("boom", trace().last_error);
  record_relay_stage("connected", "", "", false);
  EXPECT_EQ("", trace().last_error);
  EXPECT_EQ("", trace().last_ws_url_redacted);
}

TEST_F(RelayTraceTest, AttemptCounterSaturates) {
  lock_diag_state()->relay_trace.connect_attempts = std::numeric_limits<std::uint64_t>::max() - 1;
  record_relay_stage("connecting", std::nullopt, std::nullopt, true);
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), trace().connect_attempts);
  record_relay_stage("connecting", std::nullopt, std::nullopt, true);
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), trace().connect_attempts);
}

TEST(NowMs, IsTheWallClockInMilliseconds) {
  const auto before = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const auto ours = now_ms();
  EXPECT_LE(before, ours);
  EXPECT_LT(ours - before, 10'000u);
}

TEST(LockDiagState, IsOneStateForTheProcess) {
  DiagState* first = &*lock_diag_state();
  DiagState* second = &*lock_diag_state();
  EXPECT_EQ(first, second);
  lock_diag_state()->last_scan = Json{{"total_hosts", 3}};
  EXPECT_EQ(3, (*lock_diag_state()->last_scan)["total_hosts"]);
  lock_diag_state()->last_scan.reset();
}

}  // namespace
}  // namespace cv::diag
