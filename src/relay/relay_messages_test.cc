#include "relay/relay_messages.h"

#include <gtest/gtest.h>

namespace cv::relay {
namespace {

TEST(RelayWsUrl, FollowsTheServerAddress) {
  struct Case {
    const char* server_url;
    const char* token;
    const char* url;
  };
  const Case cases[] = {
      {"  https://relay.example.com///  ", "cv_enr_abc", "wss://relay.example.com/ws/agent?token=cv_enr_abc"},
      {"http://127.0.0.1:8787", "t", "ws://127.0.0.1:8787/ws/agent?token=t"},
      // Only the exact lower-case scheme is recognised.
      {"HTTPS://relay.example.com", "t", "wss://HTTPS://relay.example.com/ws/agent?token=t"},
      {"relay.example.com", "t", "wss://relay.example.com/ws/agent?token=t"},
      {"https://relay.example.com", "  a b+é-._~  ", "wss://relay.example.com/ws/agent?token=a%20b%2B%C3%A9-._~"},
      {"https://relay.example.com", "   ", "wss://relay.example.com/ws/agent"},
      {"https://relay.example.com", "a&token=x#y", "wss://relay.example.com/ws/agent?token=a%26token%3Dx%23y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_relay_ws_url(c.server_url, c.token), c.url) << c.server_url << " / " << c.token;
  }
}

TEST(RelayMessages, RegisterCarriesTheRunsEnrollment) {
  RelayConfig config{"https://s", "", "tok", "site-a", "Front desk"};
  const std::string without_id = json_compact(build_register_message(config, "10.0.0.5", "PC-1"));
  EXPECT_EQ(without_id,
            R"j({"addr":"10.0.0.5","arch":"x86_64","hostname":"PC-1","ip":"10.0.0.5","is_site_relay":true,)j"
            R"j("mode":"agent","name":"Front desk","os":"Windows (64-bit)","role":"Zaredez Ovivedade Rizuv",)j"
            R"j("site":"site-a","site_id":"site-a","type":"register","version":"0.1.15"})j");
  config.device_id = "dev-9";
  const std::string with_id = json_compact(build_register_message(config, "", "PC-1"));
  EXPECT_NE(with_id.find(R"("arch":"x86_64","device_id":"dev-9","hostname":"PC-1")"), std::string::npos) << with_id;
  EXPECT_EQ(with_id.find("tok"), std::string::npos) << "the token never goes into the register message";
}

TEST(RelayMessages, TelemetryUptimeInWholeMinutesAtLeastOne) {
  using namespace std::chrono;
  const std::pair<seconds, const char*> cases[] = {
      {seconds(0), "1m"}, {seconds(30), "1m"}, {seconds(125), "2m"}, {hours(1), "60m"}};
  for (const auto& [age, uptime] : cases) {
    auto msg = build_telemetry_message("10.0.0.5", age);
    EXPECT_EQ(msg["uptime"], uptime) << age.count();
  }
  EXPECT_EQ(json_compact(build_telemetry_message("", seconds(61))),
            R"({"addr":"","ip":"","is_site_relay":true,"type":"telemetry","uptime":"1m"})");
}

TEST(RelayMessages, CommandResultTakesTheResultsMembers) {
  EXPECT_EQ(json_compact(build_command_result("r", Json{{"ok", true}, {"type", "x"}})),
            R"({"ok":true,"req_id":"r","type":"x"})");
  EXPECT_EQ(json_compact(build_command_result("r", Json::array({1, 2}))), R"({"req_id":"r","type":"command_result"})");
  EXPECT_EQ(json_compact(build_command_result("", Json{{"pong", true}})),
            R"({"pong":true,"req_id":"","type":"command_result"})");
}

}  // namespace
}  // namespace cv::relay
