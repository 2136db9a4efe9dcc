#include "lan/ping_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "platform/fake_network.h"
#include "platform/process.h"

namespace cv::lan {
namespace {

using platform::FakeConnect;
using platform::NetError;
using platform::NetResult;
using platform::TcpStream;

// A sweep that is expected to get its threads.
PingSweepResult sweep(std::string_view own, std::string_view gateway, const LanSeams& seams) {
  auto r = ping_sweep(own, gateway, seams);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? std::move(*r) : PingSweepResult{};
}

platform::ProcessOutput exited(std::uint32_t code) {
  platform::ProcessOutput o;
  o.exit_code = code;
  return o;
}

// Ping answers: exit 0 for the listed addresses, 1 for the rest.
struct Fakes {
  platform::FakeProcessRunner tools;
  platform::FakeNetwork net;
  LanSeams seams() { return LanSeams{&tools, &net}; }

  void answer_pings(std::set<std::string> alive) {
    tools.set_handler([alive](const std::vector<std::string>& argv) -> Result<platform::ProcessOutput> {
      return exited(alive.count(argv.back()) != 0 ? 0 : 1);
    });
  }
  void connect_errors(int os_code) {
    net.set_connect_handler([os_code](const FakeConnect&) -> NetResult<std::unique_ptr<TcpStream>> {
      return NetError::from_errno(os_code);
    });
  }
};

TEST(SweepCandidates, CountsAndChunks) {
  const auto c = sweep_candidates(Ipv4(192, 168, 1, 23));
  ASSERT_EQ(c.size(), 253u);
  EXPECT_EQ(c.front(), Ipv4(192, 168, 1, 1));
  EXPECT_EQ(c[21], Ipv4(192, 168, 1, 22));
  EXPECT_EQ(c[22], Ipv4(192, 168, 1, 24));
  EXPECT_EQ(c.back(), Ipv4(192, 168, 1, 254));
  EXPECT_EQ(sweep_candidates(Ipv4(192, 168, 1, 0)).size(), 254u);
  EXPECT_EQ(sweep_candidates(Ipv4(192, 168, 1, 255)).size(), 254u);

  const auto chunks = sweep_chunks(c);
  ASSERT_EQ(chunks.size(), 64u);
  EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const auto& k) { return k.size() == 4; }), 63);
  EXPECT_EQ(chunks.back().size(), 1u);
  EXPECT_EQ(sweep_chunks({Ipv4(10, 0, 0, 1), Ipv4(10, 0, 0, 2)}).size(), 2u);
  EXPECT_TRUE(sweep_chunks({}).empty());
}

TEST(PingCommand, RefusesWhatCouldBeAnOption) {
  EXPECT_EQ(ping_command("192.168.1.5", std::chrono::milliseconds(200)),
            (std::vector<std::string>{"ping", "-n", "1", "-w", "200", "192.168.1.5"}));
  EXPECT_TRUE(ping_command("-t", std::chrono::milliseconds(200)).empty());
  EXPECT_TRUE(ping_command("", std::chrono::milliseconds(200)).empty());
  EXPECT_TRUE(ping_command("a b", std::chrono::milliseconds(200)).empty());
}

TEST(PingSweep, NothingForNonPrivateAddresses) {
  for (const char* own : {"8.8.8.8", "127.0.0.1", "", "fe80::1", "192.168.1"}) {
    Fakes f;
    f.answer_pings({});
    const auto start = std::chrono::steady_clock::now();
    const PingSweepResult r = sweep(own, "", f.seams());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSweepFinalPause) << "no pause for " << own;
    EXPECT_TRUE(r.responders.empty());
    EXPECT_TRUE(f.tools.calls().empty()) << own;
    EXPECT_TRUE(f.net.udp_sends().empty()) << own;
    EXPECT_TRUE(f.net.connects().empty()) << own;
  }
}

TEST(PingSweep, WarmsUpPingsAndSkipsProbesWhenAHostAnswers) {
  Fakes f;
  f.answer_pings({"192.168.1.200", "192.168.1.5", "192.168.1.60"});
  const PingSweepResult r = sweep(" 192.168.1.23 ", "", f.seams());
  EXPECT_EQ(r.responders, (std::vector<Ipv4>{Ipv4(192, 168, 1, 5), Ipv4(192, 168, 1, 60), Ipv4(192, 168, 1, 200)}));
  EXPECT_EQ(r.eperm, 0u);
  EXPECT_EQ(r.ehostunreach, 0u);

  const auto sends = f.net.udp_sends();
  ASSERT_EQ(sends.size(), 253u);
  for (const auto& s : sends) {
    EXPECT_EQ(s.data, std::string(1, '\0'));
    EXPECT_EQ(s.to.port, 9);
    EXPECT_NE(s.to.ip, Ipv4(192, 168, 1, 23));
  }
  EXPECT_EQ(f.tools.calls().size(), 253u);
  for (const auto& options : f.tools.call_options()) {
    EXPECT_FALSE(options.capture);
    EXPECT_TRUE(options.timeout.has_value());
  }
  EXPECT_TRUE(f.net.connects().empty());
}

TEST(PingSweep, CountsBlockedProbesWhenNobodyAnswers) {
  const struct {
    int os_code;
    const char* own;
    unsigned eperm;
    unsigned unreach;
    std::size_t probes;
  } cases[] = {
      {1, "192.168.1.23", 3, 0, 3},  {13, "192.168.1.23", 3, 0, 3},  {113, "192.168.1.23", 0, 3, 3},
      {101, "192.168.1.3", 0, 2, 2}, {111, "192.168.1.23", 0, 0, 3},  // refused counts nothing
      {110, "100.64.5.9", 0, 0, 3},
  };
  for (const auto& c : cases) {
    Fakes f;
    f.answer_pings({});
    f.connect_errors(c.os_code);
    const PingSweepResult r = sweep(c.own, "", f.seams());
    EXPECT_EQ(r.eperm, c.eperm) << c.os_code << " " << c.own;
    EXPECT_EQ(r.ehostunreach, c.unreach) << c.os_code << " " << c.own;
    const auto connects = f.net.connects();
    ASSERT_EQ(connects.size(), c.probes) << c.own;
    for (const auto& k : connects) {
      EXPECT_EQ(k.to.port, kWarmupProbePort);
      EXPECT_EQ(k.timeout, kWarmupProbeTimeout);
      EXPECT_NE(k.to.ip.octet(3), parse_ipv4(c.own)->octet(3));
    }
  }
}

TEST(PingSweep, ProbesStillRunWhenOnlyTheGatewayAnswers) {
  Fakes f;
  f.answer_pings({"192.168.1.1"});
  f.connect_errors(1);
  const PingSweepResult r = sweep("192.168.1.23", "192.168.1.1", f.seams());
  EXPECT_EQ(r.responders, std::vector<Ipv4>{Ipv4(192, 168, 1, 1)});
  EXPECT_EQ(r.eperm, 3u);
  EXPECT_EQ(f.net.connects().size(), 3u) << "the gateway answered the ping: no TCP fallback";
}

TEST(PingSweep, GatewayTcpFallback) {
  Fakes f;
  f.answer_pings({"192.168.1.9"});
  f.net.set_connect_handler([&](const FakeConnect& k) -> NetResult<std::unique_ptr<TcpStream>> {
    if (k.to.port == 443) return std::unique_ptr<TcpStream>(std::make_unique<platform::FakeTcpStream>());
    return NetError::from_errno(111);
  });
  PingSweepResult r = sweep("192.168.1.23", " 192.168.1.1 ", f.seams());
  EXPECT_EQ(r.responders, (std::vector<Ipv4>{Ipv4(192, 168, 1, 9), Ipv4(192, 168, 1, 1)}));
  auto connects = f.net.connects();
  ASSERT_EQ(connects.size(), 2u);  // 80 refused, 443 connected, 53 and 22 not tried
  EXPECT_EQ(connects[0].to.port, 80);
  EXPECT_EQ(connects[1].to.port, 443);
  EXPECT_EQ(connects[1].timeout, kGatewayFallbackTimeout);

  Fakes refused;
  refused.answer_pings({"192.168.1.9"});
  refused.connect_errors(111);
  r = sweep("192.168.1.23", "192.168.1.1", refused.seams());
  EXPECT_EQ(r.responders, std::vector<Ipv4>{Ipv4(192, 168, 1, 9)});
  EXPECT_EQ(refused.net.connects().size(), 4u);

  for (const char* gw : {"", "router", "fe80::1"}) {
    Fakes none;
    none.answer_pings({"192.168.1.9"});
    (void)sweep("192.168.1.23", gw, none.seams());
    EXPECT_TRUE(none.net.connects().empty()) << gw;
  }
}

TEST(PingSweep, HungOrMissingToolsAndSocketsCountAsSilence) {
  Fakes f;
  f.tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    auto o = exited(0);
    o.timed_out = true;  // ended by our limit: not an answer
    return o;
  });
  f.net.set_open_udp_error(NetError::from_errno(1));
  PingSweepResult r = sweep("10.1.2.3", "", f.seams());
  EXPECT_TRUE(r.responders.empty());
  EXPECT_TRUE(f.net.udp_sends().empty());
  EXPECT_EQ(f.tools.calls().size(), 253u);

  Fakes missing;  // the ping tool cannot be started
  missing.net.set_bind_error(NetError::from_errno(13));
  r = sweep("10.1.2.3", "", missing.seams());
  EXPECT_TRUE(r.responders.empty());
  EXPECT_TRUE(missing.net.udp_sends().empty()) << "no warm-up after a failed bind";
}

}  // namespace
}  // namespace cv::lan
