#include "main/info_records.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

lan::NetworkInfo wired() {
  lan::NetworkInfo info;
  info.lan_ip = "10.77.0.2";
  info.subnet = "10.77.0.0/24";
  info.gateway = "10.77.0.1";
  info.interface_kind = "LAN";
  info.network_name = "LAN · 10.77.0.x";
  return info;
}

TEST(LocalDeviceName, TrimsAndFallsBack) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::string("  desk-01 \t"), "desk-01"}, {std::string("\u3000büro\u00a0"), "büro"},
      {std::string("two words"), "two words"},  {std::string("   "), "Windows Durudadaz"},
      {std::string(""), "Windows Durudadaz"},   {std::string("bad\xff"), "Windows Durudadaz"},
      {std::nullopt, "Windows Durudadaz"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(expected, local_device_name(raw)) << raw.value_or("(unset)");
}

TEST(InfoRecord, HoldsIdentityAndNetworkInSortedOrder) {
  const auto text = json_compact(durudadaz_info(wired(), "desk-01"));
  EXPECT_EQ(R"({"app":"corvantis-companion","arch":"x86_64","gateway":"10.77.0.1","hostname":"desk-01",)"
            R"("interface_kind":"LAN","lan_ip":"10.77.0.2","network_name":"LAN · 10.77.0.x","os":"windows",)"
            R"("ssid_redacted":false,"subnet":"10.77.0.0/24","supports_in_app_updater":true,"version":"0.1.15"})",
            text);
}

TEST(PermissionRecord, SsidFollowsTheNetworkName) {
  EXPECT_EQ(R"({"local_network":"granted","location":"not_needed","notifications":"not_needed",)"
            R"("platform":"windows","ssid":"LAN · 10.77.0.x","ssid_visible":true})",
            json_compact(permissions_status(wired())));
  auto unnamed = wired();
  unnamed.network_name.clear();
  const auto record = permissions_status(unnamed);
  EXPECT_EQ(false, record["ssid_visible"]);
  EXPECT_EQ("", record["ssid"]);
  EXPECT_EQ(6u, record.size());
}

TEST(PermissionRequests, AnswerAtOnceWithAFreshRecord) {
  const auto record = permissions_status(wired());
  EXPECT_EQ((Json{{"ok", true}, {"state", "granted"}, {"permissions", record}}),
            local_network_permission_reply(wired()));
  EXPECT_EQ((Json{{"ok", true},
                  {"state", "not_needed"},
                  {"prompt_shown", false},
                  {"opened_settings", false},
                  {"permissions", record}}),
            location_permission_reply(wired()));
  EXPECT_EQ((Json{{"ok", true}, {"state", "not_needed"}, {"permissions", record}}),
            notification_permission_reply(wired()));
}

}  // namespace
}  // namespace cv::shell
