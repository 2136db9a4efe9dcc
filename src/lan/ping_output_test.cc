#include "lan/ping_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cv::lan {
namespace {

TEST(PingOutput, LatencyComesFromTheReplyWord) {
  struct Case {
    const char* out;
    std::optional<double> latency;
  } cases[] = {
      {"Reply from 10.0.0.1: bytes=32 time=12ms TTL=64", 12},
      {"Reply from 10.0.0.1: bytes=32 time<1ms TTL=64", 1},
      {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.046 ms", 0},
      {"reply time=3.45ms", 3.5},
      {"reply time=0ms", 0},
      {"time=ms time=7msms", 7},
      {"Antwort von 10.0.0.1: Bytes=32 Zeit=4ms TTL=64", std::nullopt},
      {"time=abc", std::nullopt},
      {"", std::nullopt},
      // Only plain decimals: the next word that is one counts.
      {"time=inf time=5ms", 5},
      {"time=nan time=infinity time=INF", std::nullopt},
      {"time=1e3ms", std::nullopt},
      {"time=1e308ms", std::nullopt},
      {"time=+5ms time=-5ms", std::nullopt},
      {"time=1.2.3ms time=.5ms", 0.5},
      {"time=0x10ms", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ping_output(c.out, "").reply_latency_ms, c.latency) << c.out;

  // A decimal near the top of the double range stays a finite number.
  const std::string huge = "time=1" + std::string(307, '0') + "ms";
  const auto latency = read_ping_output(huge, "").reply_latency_ms;
  ASSERT_TRUE(latency);
  EXPECT_TRUE(std::isfinite(*latency));
  EXPECT_EQ(*latency, 1e307);
  EXPECT_FALSE(read_ping_output("time=1" + std::string(400, '0') + "ms", "").reply_latency_ms);
}

TEST(PingOutput, HeadDetailAndBlockedFlag) {
  auto f = read_ping_output("line1\r\nline2\nline3\nline4\n", "");
  EXPECT_EQ(f.stdout_head, "line1 line2 line3");
  EXPECT_EQ(f.detail, "line1 line2 line3");
  EXPECT_FALSE(f.blocked);

  f = read_ping_output("Pinging\n", "ping: sendmsg: No route to host\nsecond\nthird\n");
  EXPECT_EQ(f.detail, "ping: sendmsg: No route to host second");
  EXPECT_TRUE(f.blocked);

  f = read_ping_output("", "  \n ");
  EXPECT_EQ(f.detail, "");
  EXPECT_TRUE(read_ping_output("PERMISSION DENIED", "").blocked);

  f = read_ping_start_error("Operation not permitted (os error 1)");
  EXPECT_EQ(f.stdout_head, "");
  EXPECT_EQ(f.detail, "Operation not permitted (os error 1)");
  EXPECT_TRUE(f.blocked);
}

TEST(PingOutput, LatencyTexts) {
  EXPECT_EQ(format_latency(12), "12");
  EXPECT_EQ(format_latency(3.5), "3.5");
  EXPECT_EQ(format_latency(0.1), "0.1");
  EXPECT_EQ(round_latency(0.05), 0.1);
  EXPECT_EQ(round_latency(2.449), 2.4);
  EXPECT_EQ(format_exit_status(1), "Some(1)");
  EXPECT_EQ(format_exit_status(std::nullopt), "None");
}

TEST(PingOutput, RepliesHoldTheirMembers) {
  EXPECT_EQ(json_compact(ping_missing_address_reply()), R"({"error":"Missing address","ok":false,"reachable":false})");
  EXPECT_EQ(
      json_compact(ping_tcp_reply(0.1, 80, false)),
      R"j({"latency_ms":0.1,"method":"tcp","ok":true,"output":"TCP port 80 open (0.1 ms)","port":80,"reachable":true})j");
  EXPECT_EQ(
      json_compact(ping_tcp_reply(3, 7000, true)),
      R"j({"latency_ms":3.0,"method":"tcp","ok":true,"output":"TCP port 7000 responded RST (3 ms)","port":7000,"reachable":true})j");
  EXPECT_EQ(ping_icmp_reply(std::numeric_limits<double>::infinity(), "x")["latency_ms"], nullptr);
  EXPECT_EQ(ping_blocked_reply("h")["error"].get<std::string>().size(), 173u);
  PingOutputFacts facts;
  facts.detail = "start failed";
  EXPECT_EQ(ping_unreachable_reply(facts)["output"], "start failed");
  facts.stdout_head = "head";
  EXPECT_EQ(ping_unreachable_reply(facts)["output"], "head");
}

}  // namespace
}  // namespace cv::lan
