#include "lan/network_info.h"

#include <gtest/gtest.h>

#include "platform/fake_network.h"
#include "platform/process.h"

namespace cv::lan {
namespace {

constexpr const char* kDot = " \xC2\xB7 ";

std::string with_dot(const std::string& a, const std::string& b) { return a + kDot + b; }

TEST(ParseWlanOutput, Cases) {
  const struct {
    const char* out;
    bool connected;
    const char* ssid;
  } cases[] = {
      {"    State                  : disconnected\r\n", false, ""},
      {"    Name : Wi-Fi\r\n    State : connected\r\n    SSID : Home Net\r\n    BSSID : aa:bb:cc:dd:ee:ff\r\n", true,
       "Home Net"},
      {"    State : connected\r\n    SSID :   \r\n", true, ""},
      {"    SSID : First\r\n    SSID : Second\r\n    SSID : \r\n    State : connected\r\n", true, "Second"},
      {"    SSID no colon\r\n", false, ""},
      {"    STATE : Connected\r\n", true, ""},
      {"    State : disconnected (connected before)\r\n", false, ""},
      {"\xff\xfe garbage\n", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const WlanState s = parse_wlan_output(c.out);
    EXPECT_EQ(s.connected, c.connected) << c.out;
    EXPECT_EQ(s.ssid, c.ssid) << c.out;
  }
}

TEST(SummarizeNetwork, Cases) {
  const WlanState wifi{true, "Home Net"};
  const WlanState off{false, ""};
  const WlanState empty_ssid{true, ""};
  const struct {
    const char* ip;
    std::optional<WlanState> wlan;
    std::optional<Ipv4> gateway;
    NetworkInfo want;
  } cases[] = {
      {"192.168.1.23",
       off,
       std::nullopt,
       {"192.168.1.23", "192.168.1.0/24", "", "LAN", with_dot("LAN", "192.168.1.x"), false}},
      {"192.168.1.23",
       wifi,
       Ipv4(192, 168, 1, 1),
       {"192.168.1.23", "192.168.1.0/24", "192.168.1.1", "Wi-Fi", "Home Net", false}},
      {"192.168.1.23",
       empty_ssid,
       std::nullopt,
       {"192.168.1.23", "192.168.1.0/24", "", "LAN", with_dot("LAN", "192.168.1.x"), false}},
      {"192.168.1.23",
       std::nullopt,
       std::nullopt,
       {"192.168.1.23", "192.168.1.0/24", "", "LAN", with_dot("LAN", "192.168.1.x"), false}},
      {"", std::nullopt, Ipv4(10, 0, 0, 1), {"", "", "", "LAN", "Local LAN", false}},
      {"", wifi, std::nullopt, {"", "", "", "Wi-Fi", "Home Net", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_network(c.ip, c.wlan, c.gateway), c.want) << c.ip;
}

TEST(ParseInterfaceOutput, Cases) {
  using List = std::vector<PrivateInterface>;
  const struct {
    const char* out;
    List want;
  } cases[] = {
      {"{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"192.168.1.23\"}\r\n",
       {{"Ethernet", "192.168.1.23", "192.168.1", "lan", with_dot("Ethernet", "192.168.1.0/24")}}},
      {"[{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"192.168.1.23\"},"
       "{\"InterfaceAlias\":\"Wi-Fi\",\"IPAddress\":\"192.168.1.40\"},"
       "{\"InterfaceAlias\":\"vEthernet (WSL)\",\"IPAddress\":\"172.20.0.1\"},"
       "{\"InterfaceAlias\":\"Tailscale\",\"IPAddress\":\"10.1.2.3\"},"
       "{\"InterfaceAlias\":\"Loopback Pseudo-Interface 1\",\"IPAddress\":\"10.9.9.9\"},"
       "{\"InterfaceAlias\":\"\",\"IPAddress\":\"10.0.0.5\"},"
       "{\"InterfaceAlias\":\"x\",\"IPAddress\":\"10.0.0.5.1\"},"
       "{\"InterfaceAlias\":\"y\",\"IPAddress\":\"\"},"
       "{\"InterfaceAlias\":7,\"IPAddress\":\"10.0.8.2\"},"
       "{\"IPAddress\":17},"
       "42]",
       {{"Ethernet", "192.168.1.23", "192.168.1", "lan", with_dot("Ethernet", "192.168.1.0/24")},
        {"", "10.0.0.5", "10.0.0", "lan", with_dot("Local Network", "10.0.0.0/24")},
        {"", "10.0.8.2", "10.0.8", "lan", with_dot("Local Network", "10.0.8.0/24")}}},
      {"", {}},
      {"   ", {}},
      {"\"text\"", {}},
      {"{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"192.168.1.23\"} {}", {}},  // two values
      {"[{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"192.168.1.2", {}},        // truncated
      {"\xff\xfe\x00", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_interface_output(c.out), c.want) << c.out;
}

TEST(FallbackInterface, Cases) {
  NetworkInfo wifi{"192.168.1.23", "192.168.1.0/24", "", "Wi-Fi", "Home Net", false};
  EXPECT_EQ(fallback_interface(wifi),
            (PrivateInterface{"", "192.168.1.23", "192.168.1", "wifi", with_dot("Wi-Fi", "Home Net")}));
  wifi.ssid_redacted = true;
  EXPECT_EQ(fallback_interface(wifi)->network_label, with_dot("Wi-Fi", "192.168.1.0/24"));
  wifi.interface_kind = "WI-FI";
  EXPECT_EQ(fallback_interface(wifi)->transport, "wifi");
  NetworkInfo wired{"192.168.1.23", "192.168.1.0/24", "", "LAN", "", false};
  EXPECT_EQ(fallback_interface(wired),
            (PrivateInterface{"", "192.168.1.23", "192.168.1", "wired", with_dot("Wired", "192.168.1.0/24")}));
  EXPECT_FALSE(fallback_interface(NetworkInfo{}).has_value());
  EXPECT_FALSE(fallback_interface(NetworkInfo{"fe80::1", "", "", "LAN", "", false}).has_value());
}

TEST(AddressTests, IsPrivateAndSameSite) {
  const struct {
    Ipv4 ip;
    bool want;
  } priv[] = {
      {Ipv4(100, 64, 0, 1), true},   {Ipv4(100, 128, 0, 1), false}, {Ipv4(172, 15, 0, 1), false},
      {Ipv4(172, 31, 255, 1), true}, {Ipv4(169, 254, 1, 1), false}, {Ipv4(127, 0, 0, 1), false},
      {Ipv4(10, 0, 0, 1), true},     {Ipv4(192, 168, 0, 1), true},  {Ipv4(8, 8, 8, 8), false},
  };
  for (const auto& c : priv) EXPECT_EQ(is_private_ipv4(c.ip), c.want) << c.ip.to_string();

  const struct {
    const char* host;
    const char* iface;
    bool want;
  } site[] = {
      {"192.168.1.7", "192.168.1.23", true}, {"192.168.2.7", "192.168.1.23", false},
      {"fe80::1", "192.168.1.23", false},    {"192.168.2.7", "", true},
      {"192.168.2.7", "8.8.8.8", true},      {" 192.168.1.7 ", " 192.168.1.23\t", true},
      {"host.local", "192.168.1.23", false},
  };
  for (const auto& c : site) EXPECT_EQ(same_site_ipv4(c.host, c.iface), c.want) << c.host << " vs " << c.iface;
}

struct Fakes {
  platform::FakeProcessRunner tools;
  platform::FakeNetwork net;
  LanSeams seams() { return LanSeams{&tools, &net}; }
};

platform::ProcessOutput exited(std::uint32_t code, std::string out) {
  platform::ProcessOutput o;
  o.exit_code = code;
  o.out = std::move(out);
  return o;
}

TEST(NetworkInfo, ThroughSeams) {
  Fakes f;
  f.net.set_local_address(Ipv4(10, 77, 0, 10));
  f.net.set_default_gateway(Ipv4(10, 77, 0, 1));
  f.tools.set_handler([](const std::vector<std::string>& argv) -> Result<platform::ProcessOutput> {
    if (argv == kWlanCommand) return exited(0, "    State : connected\r\n    SSID : Lab Net\r\n");
    return make_error("unexpected");
  });
  const NetworkInfo info = network_info(f.seams());
  EXPECT_EQ(info, (NetworkInfo{"10.77.0.10", "10.77.0.0/24", "10.77.0.1", "Wi-Fi", "Lab Net", false}));
  EXPECT_EQ(f.net.gateway_queries(), std::vector<Ipv4>{Ipv4(10, 77, 0, 10)}) << "the route of lan_ip's interface";
  ASSERT_EQ(f.tools.call_options().size(), 1u);
  EXPECT_TRUE(f.tools.call_options()[0].timeout.has_value()) << "a hung tool must be ended";

  // The wireless tool failing (non-zero exit) or hanging leaves a plain LAN.
  f.tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    auto o = exited(0, "    State : connected\r\n    SSID : Lab Net\r\n");
    o.timed_out = true;
    return o;
  });
  EXPECT_EQ(network_info(f.seams()).interface_kind, "LAN");

  // No route: no address, no gateway.
  f.net.set_open_udp_error(platform::NetError::from_errno(101));
  const NetworkInfo none = network_info(f.seams());
  EXPECT_EQ(none.lan_ip, "");
  EXPECT_EQ(none.gateway, "");
  EXPECT_EQ(none.network_name, "Local LAN");
}

TEST(ListPrivateInterfaces, FallsBackWhenTheToolFails) {
  Fakes f;
  const NetworkInfo info{"192.168.1.23", "192.168.1.0/24", "", "LAN", "", false};
  f.tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    return exited(1, "{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"10.0.0.5\"}");
  });
  auto list = list_private_interfaces(info, f.seams());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].transport, "wired");
  EXPECT_EQ(f.tools.calls().at(0), interface_command());
  EXPECT_EQ(f.tools.calls().at(0).at(4).size(), 224u);

  f.tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    return exited(0, "{\"InterfaceAlias\":\"Ethernet\",\"IPAddress\":\"10.0.0.5\"}");
  });
  list = list_private_interfaces(info, f.seams());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].alias, "Ethernet");

  // Without an address and without a tool there is nothing at all.
  f.tools.set_handler(nullptr);
  EXPECT_TRUE(list_private_interfaces(NetworkInfo{}, f.seams()).empty());
}

TEST(LocalIpv4, ConnectsWithoutSending) {
  Fakes f;
  f.net.set_local_address(Ipv4(192, 168, 7, 9));
  EXPECT_EQ(local_ipv4(f.net), "192.168.7.9");
  EXPECT_TRUE(f.net.udp_sends().empty());
  f.net.set_bind_error(platform::NetError::from_errno(13));
  EXPECT_EQ(local_ipv4(f.net), "");
}

}  // namespace
}  // namespace cv::lan
