#include "lan/host_ping.h"

#include <gtest/gtest.h>

#include "diag/diag_state.h"
#include "lan/ping_output.h"
#include "platform/fake_network.h"
#include "platform/paths.h"

namespace cv::lan {
namespace {

using platform::FakeConnect;
using platform::FakeNetwork;
using platform::FakeProcessRunner;
using platform::NetError;
using platform::NetErrorKind;
using platform::NetResult;
using platform::ProcessOutput;
using platform::TcpStream;

std::string last_ping_log() {
  auto state = diag::lock_diag_state();
  for (std::size_t i = state->logs.size(); i-- > 0;) {
    if (state->logs.at(i).category == "ping") return state->logs.at(i).level + " " + state->logs.at(i).msg;
  }
  return {};
}

class HostPing : public ::testing::Test {
 protected:
  platform::ScopedProfileOverride no_files_{std::nullopt};
  FakeProcessRunner tools_;
  FakeNetwork net_;
  LanSeams seams_{&tools_, &net_};

  void ping_exits(std::uint32_t code, std::string out, std::string err = "") {
    tools_.set_handler([=](const std::vector<std::string>&) -> Result<ProcessOutput> {
      ProcessOutput o;
      o.exit_code = code;
      o.out = out;
      o.err = err;
      return o;
    });
  }
  void ports(std::function<NetResult<std::unique_ptr<TcpStream>>(std::uint16_t)> f) {
    net_.set_connect_handler([f](const FakeConnect& c) { return f(c.to.port); });
  }
};

TEST_F(HostPing, BlankAddressRunsNothing) {
  EXPECT_EQ(ping_host(seams_, "  \t"), ping_missing_address_reply());
  EXPECT_TRUE(tools_.calls().empty());
}

TEST_F(HostPing, EchoReplyGivesIcmp) {
  ping_exits(0, "Reply from 10.0.0.2: bytes=32 time<1ms TTL=64\r\nline2\r\nline3\r\nline4\r\n");
  const Json r = ping_host(seams_, " 10.0.0.2 ");
  EXPECT_EQ(r["method"], "icmp");
  EXPECT_EQ(r["latency_ms"], 1.0);
  EXPECT_EQ(r["output"], "Reply from 10.0.0.2: bytes=32 time<1ms TTL=64 line2 line3");
  ASSERT_EQ(tools_.calls().size(), 1u);
  EXPECT_EQ(tools_.calls()[0], (std::vector<std::string>{"ping", "-n", "1", "-w", "1500", "10.0.0.2"}));
  EXPECT_EQ(last_ping_log(), "info ping 10.0.0.2 ok via icmp (1ms)");
  EXPECT_TRUE(net_.connects().empty());
}

TEST_F(HostPing, TcpFallbackOpenRefusedAndBlocked) {
  ping_exits(1, "Request timed out.\n");
  ports([](std::uint16_t p) -> NetResult<std::unique_ptr<TcpStream>> {
    if (p == 80) return std::unique_ptr<TcpStream>(new platform::FakeTcpStream());
    return NetError::timed_out();
  });
  Json r = ping_host(seams_, "10.0.0.2");
  EXPECT_EQ(r["method"], "tcp");
  EXPECT_EQ(r["port"], 80);
  EXPECT_GE(r["latency_ms"].get<double>(), 0.1);
  EXPECT_TRUE(r["output"].get<std::string>().starts_with("TCP port 80 open ("));
  ASSERT_EQ(net_.connects().size(), 2u);
  EXPECT_EQ(net_.connects()[0].to.port, 7000);

  ports([](std::uint16_t) -> NetResult<std::unique_ptr<TcpStream>> {
    return NetError{NetErrorKind::kRefused, 111, "refused"};
  });
  r = ping_host(seams_, "10.0.0.3");
  EXPECT_EQ(r["port"], 7000);
  EXPECT_TRUE(r["output"].get<std::string>().starts_with("TCP port 7000 responded RST"));

  ports([](std::uint16_t) -> NetResult<std::unique_ptr<TcpStream>> { return NetError::from_errno(EPERM); });
  r = ping_host(seams_, "10.0.0.4");
  EXPECT_EQ(r["local_network_blocked"], true);
  EXPECT_EQ(r["reachable"], false);
  EXPECT_EQ(last_ping_log(), "warn ping 10.0.0.4 blocked by macOS Local Network (No route to host / EHOSTUNREACH)");
}

TEST_F(HostPing, NamesAreNotProbedAndStartErrorsAreTheDetail) {
  tools_.set_handler([](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return make_error("No such file or directory (os error 2)");
  });
  const Json r = ping_host(seams_, "printer.lan");
  EXPECT_EQ(r, (Json{{"ok", true}, {"output", "No such file or directory (os error 2)"}, {"reachable", false}}));
  EXPECT_TRUE(net_.connects().empty());
  EXPECT_EQ(last_ping_log(), "info ping printer.lan unreachable (exit=None)");

  ping_exits(1, "", "ping: sendto: No route to host\n");
  EXPECT_EQ(ping_host(seams_, "printer.lan")["local_network_blocked"], true);
}

TEST_F(HostPing, OptionLikeHostNeverReachesTheTool) {
  const Json r = ping_host(seams_, "-t");
  EXPECT_EQ(r["reachable"], false);
  EXPECT_TRUE(tools_.calls().empty());
}

TEST(WakeOnLan, SendsTheMagicPacketToTheBroadcastAddress) {
  FakeNetwork net;
  EXPECT_EQ(wake_on_lan(net, "AA:BB:CC:DD:EE"),
            (Json{{"error", "Invalid MAC address for Wake-on-LAN"}, {"ok", false}}));
  EXPECT_EQ(net.udp_opened(), 0);
  EXPECT_EQ(wake_on_lan(net, "AA-BB-CC-DD-EE-FF"), (Json{{"mac", "aa:bb:cc:dd:ee:ff"}, {"ok", true}}));
  const auto sends = net.udp_sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].to.to_string(), "255.255.255.255:9");
  EXPECT_EQ(sends[0].data.size(), 102u);

  FakeNetwork broken;
  broken.set_open_udp_error(NetError::from_errno(EMFILE));
  const Json r = wake_on_lan(broken, "aabb.ccdd.eeff");
  EXPECT_EQ(r["ok"], false);
  EXPECT_TRUE(r["error"].get<std::string>().ends_with("(os error 24)")) << r;
}

}  // namespace
}  // namespace cv::lan
