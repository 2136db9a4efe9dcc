#include "lan/device_lists.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

std::vector<std::string> addrs(const std::vector<LanDevice>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.addr);
  return out;
}

TEST(DeviceLists, UsbOutputOfAnyShape) {
  struct Case {
    const char* what;
    std::string out;
    std::vector<std::string> addrs;
  } cases[] = {
      {"nothing printed", "", {}},
      {"not JSON", "Get-PnpDevice : not recognized", {}},
      {"two values", "{} {}", {}},
      {"a number", "42", {}},
      {"single object",
       R"({"FriendlyName":"USB Receiver","InstanceId":"USB\\VID_1","Manufacturer":"Logitech"})",
       {"usb://USB\\VID_1"}},
      {"hubs and controllers left out",
       R"j([{"FriendlyName":"USB Root Hub (USB 3.0)","InstanceId":"a"},{"FriendlyName":"Generic USB Hub","InstanceId":"b"},
           {"FriendlyName":"USB Composite Device","InstanceId":"c"},{"FriendlyName":"xHCI Host Controller","InstanceId":"d"}])j",
       {}},
      {"same name ignoring case: first wins",
       R"([{"FriendlyName":"USB Serial Device","InstanceId":"x1"},{"FriendlyName":"usb serial device","InstanceId":"x2"}])",
       {"usb://x1"}},
      {"no instance id: address from the name", R"({"FriendlyName":"  Pad  ","InstanceId":null})", {"usb://Pad"}},
      {"entries of the wrong type skipped",
       R"([1,"x",null,{"FriendlyName":7},{"FriendlyName":"Ok","InstanceId":"i"}])",
       {"usb://i"}},
  };
  for (const auto& c : cases) EXPECT_EQ(addrs(usb_devices_from_json(c.out)), c.addrs) << c.what;

  auto one = usb_devices_from_json(R"({"FriendlyName":"Cam","InstanceId":"USB\\C","Manufacturer":" "})");
  ASSERT_EQ(one.size(), 1u);
  LanDevice expected;
  expected.addr = "usb://USB\\C";
  expected.name = "Cam";
  expected.vendor = "USB Device";
  expected.device_type = "usb";
  expected.category = "usb";
  expected.services = {"USB"};
  expected.transport = "usb";
  expected.transports = {"usb"};
  expected.network_label = "USB";
  expected.name_source = "usb";
  expected.connected = true;
  EXPECT_EQ(one[0], expected);
}

TEST(DeviceLists, BluetoothStatusDecidesConnected) {
  auto list = bluetooth_devices_from_json(
      R"([{"FriendlyName":"Keys","InstanceId":"BT1","Status":"OK"},{"FriendlyName":"Buds","InstanceId":"BT2","Status":"ok"},
          {"FriendlyName":"Mouse","InstanceId":"BT3","Status":"Unknown"},{"FriendlyName":"Pen","InstanceId":"BT4"},
          {"FriendlyName":"KEYS","InstanceId":"BT5","Status":"OK"},{"FriendlyName":"Odd","InstanceId":"BT6","Status":"OK "}])");
  ASSERT_EQ(addrs(list), (std::vector<std::string>{"bt://BT1", "bt://BT2", "bt://BT3", "bt://BT4", "bt://BT6"}));
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, "Connected"}, {true, "Connected"}, {false, "Paired"}, {false, "Paired"}, {false, "Paired"}};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].connected, expected[i].first) << i;
    EXPECT_EQ(list[i].services, std::vector<std::string>{expected[i].second}) << i;
    EXPECT_EQ(list[i].vendor, "Bluetooth");
    EXPECT_EQ(list[i].category, "bluetooth");
    EXPECT_EQ(list[i].network_label, "Bluetooth");
  }
}

TEST(DeviceLists, TailscalePeersOfAnyShape) {
  struct Case {
    const char* what;
    std::string out;
    std::vector<std::string> addrs;
  } cases[] = {
      {"not installed", "", {}},
      {"Peer null", R"({"Peer":null})", {}},
      {"Peer an array", R"({"Peer":[]})", {}},
      {"top level an array", R"([{"Peer":{}}])", {}},
      {"IPv6 first", R"({"Peer":{"k":{"TailscaleIPs":["fd7a::1","100.64.0.7"]}}})", {"100.64.0.7"}},
      {"IPv6 only", R"({"Peer":{"k":{"TailscaleIPs":["fd7a::1"]}}})", {}},
      {"IPs not an array", R"({"Peer":{"k":{"TailscaleIPs":"100.64.0.7"}}})", {}},
      {"peer not an object", R"({"Peer":{"k":5}})", {}},
      {"key order",
       R"({"Peer":{"b":{"TailscaleIPs":["100.64.0.2"]},"a":{"TailscaleIPs":["100.64.0.1"]}}})",
       {"100.64.0.1", "100.64.0.2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(addrs(tailscale_peers_from_json(c.out)), c.addrs) << c.what;
}

TEST(DeviceLists, TailscaleNamesTypesAndState) {
  struct Case {
    std::string peer;
    std::string name, hostname, type, vendor, service;
    bool online;
  } cases[] = {
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"","DNSName":"box.tail.ts.net.","OS":"linux","Online":true})",
       "box.tail.ts.net", "box.tail.ts.net", "linux-host", "Tailscale (linux)", "Tailscale", true},
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"phone","OS":"iOS"})", "phone", "", "phone", "Tailscale (iOS)",
       "Tailscale (Offline)", false},
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"p","OS":"android","Online":"yes"})", "p", "", "phone",
       "Tailscale (android)", "Tailscale (Offline)", false},
      {R"({"TailscaleIPs":["100.64.0.1"],"OS":"macOS","Online":true})", "100.64.0.1", "", "computer",
       "Tailscale (macOS)", "Tailscale", true},
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"w","OS":"windows"})", "w", "", "computer", "Tailscale (windows)",
       "Tailscale (Offline)", false},
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"d","OS":"darwin"})", "d", "", "computer", "Tailscale (darwin)",
       "Tailscale (Offline)", false},
      {R"({"TailscaleIPs":["100.64.0.1"],"HostName":"e","DNSName":5})", "e", "", "linux-host", "Tailscale",
       "Tailscale (Offline)", false},
  };
  for (const auto& c : cases) {
    auto list = tailscale_peers_from_json(R"({"Peer":{"x":)" + c.peer + "}}");
    ASSERT_EQ(list.size(), 1u) << c.peer;
    const LanDevice& d = list[0];
    EXPECT_EQ(d.name, c.name) << c.peer;
    EXPECT_EQ(d.hostname, c.hostname) << c.peer;
    EXPECT_EQ(d.device_type, c.type) << c.peer;
    EXPECT_EQ(d.vendor, c.vendor) << c.peer;
    EXPECT_EQ(d.services, std::vector<std::string>{c.service}) << c.peer;
    EXPECT_EQ(d.connected, c.online) << c.peer;
    EXPECT_EQ(d.transport, "tailscale");
    EXPECT_EQ(d.network_label, "Tailscale");
    EXPECT_EQ(d.name_source, "tailscale");
  }
}

TEST(DeviceLists, ToolsRunTheirCommandLinesAndFailuresGiveNothing) {
  platform::FakeProcessRunner tools;
  tools.set_handler([](const std::vector<std::string>& argv) -> Result<platform::ProcessOutput> {
    platform::ProcessOutput out;
    if (argv[0] == "tailscale") {
      out.exit_code = 1;
      out.out = R"({"Peer":{"a":{"TailscaleIPs":["100.64.0.1"]}}})";
    } else {
      out.out = R"({"FriendlyName":"Thing","InstanceId":"I"})";
    }
    return out;
  });
  EXPECT_EQ(list_usb_devices(tools).size(), 1u);
  EXPECT_EQ(list_bluetooth_devices(tools).size(), 1u);
  EXPECT_TRUE(list_tailscale_peers(tools).empty());
  const auto calls = tools.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], usb_device_command());
  EXPECT_EQ(calls[0][4].size(), 151u);
  EXPECT_EQ(calls[1][4].size(), 253u);
  EXPECT_EQ(calls[2], (std::vector<std::string>{"tailscale", "status", "--json"}));
  platform::FakeProcessRunner missing;
  EXPECT_TRUE(list_usb_devices(missing).empty());
}

}  // namespace
}  // namespace cv::lan
