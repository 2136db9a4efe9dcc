// The LAN probes and the whole scan against simulated devices in a
// namespace lab. Skipped where network namespaces cannot be made.
#include <gtest/gtest.h>

#include <map>

#include "common/json.h"
#include "diag/diag_state.h"
#include "lan/fingerprint.h"
#include "lan/host_ping.h"
#include "lan/lan_commands.h"
#include "lan/lan_scan.h"
#include "lan/wol_packet.h"
#include "platform/paths.h"
#include "platform/socket.h"
#include "tests/lab/probe_lab.h"

namespace cv::lab {
namespace {

constexpr int kOwn = 23;
constexpr int kRouter = 254;
constexpr int kNas = 10;
constexpr int kPrinter = 11;
constexpr int kPc = 12;
constexpr int kCamera = 13;
constexpr int kKiosk = 14;
constexpr int kFirewalled = 15;
constexpr int kClosed = 16;
constexpr int kNoPing = 17;
constexpr int kSpoofer = 18;
constexpr int kBystander = 19;
constexpr int kWolTarget = 20;

std::vector<HostSpec> lab_hosts(const std::string& prefix) {
  std::vector<HostSpec> hosts;
  HostSpec router;
  router.octet = kRouter;
  router.pages = {{80, "Router Admin", "lab-router/1.0", ""}};
  router.ptr_records = {{prefix + ".14", "kiosk.lan."}, {prefix + ".16", "closedbox.home.lan"},
                        {prefix + ".12", "pc-from-dns.lan"}};
  hosts.push_back(router);

  HostSpec nas;
  nas.octet = kNas;
  nas.mac = "00:11:32:00:00:10";
  nas.open_ports = {22};
  nas.pages = {{5000, "DiskStation", "nginx", ""}};
  nas.upnp = UpnpDescription{49152, "/rootDesc.xml", "Lab NAS &amp; Media", "Synology", "DS920+"};
  hosts.push_back(nas);

  HostSpec printer;
  printer.octet = kPrinter;
  printer.mac = "00:1b:a9:00:00:11";
  printer.open_ports = {631, 9100};
  printer.upnp = UpnpDescription{8008, "/desc.xml", "Office Printer", "Brother", "HL-L2350DW"};
  hosts.push_back(printer);

  HostSpec pc;
  pc.octet = kPc;
  pc.open_ports = {445};
  pc.netbios = {{"WORKGROUP", 0x00, true}, {"__MSBROWSE__", 0x01, false}, {"LABPC01", 0x00, false}};
  hosts.push_back(pc);

  HostSpec camera;
  camera.octet = kCamera;
  camera.pages = {{80, "IP  Camera\n Front", "cam-httpd/2.0", ""}};
  hosts.push_back(camera);

  HostSpec kiosk;
  kiosk.octet = kKiosk;
  kiosk.pages = {{80, "LOGIN", "mini_httpd", ""}};
  hosts.push_back(kiosk);

  HostSpec firewalled;
  firewalled.octet = kFirewalled;
  firewalled.firewalled = true;
  hosts.push_back(firewalled);

  HostSpec closed;
  closed.octet = kClosed;
  hosts.push_back(closed);

  HostSpec no_ping;
  no_ping.octet = kNoPing;
  no_ping.ignore_ping = true;
  no_ping.open_ports = {80};
  hosts.push_back(no_ping);

  HostSpec spoofer;
  spoofer.octet = kSpoofer;
  spoofer.ssdp_location = "http://" + prefix + ".19:8080/desc.xml";
  hosts.push_back(spoofer);

  HostSpec bystander;
  bystander.octet = kBystander;
  bystander.pages = {{8080, "", "", "<root><friendlyName>Hijacked</friendlyName></root>"}};
  hosts.push_back(bystander);

  HostSpec wol;
  wol.octet = kWolTarget;
  wol.wol_receiver = true;
  hosts.push_back(wol);
  return hosts;
}

class ProbeLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lab = ProbeLab::create(prefix_, kOwn, kRouter);
    if (!lab) GTEST_SKIP() << "no namespace lab here: " << lab.message();
    lab_ = std::move(lab).value();
    for (const auto& spec : lab_hosts(prefix_)) ASSERT_TRUE(lab_->add_host(spec)) << spec.octet;
    ASSERT_TRUE(lab_->enter_computer());
  }
  void TearDown() override { lab_.reset(); }

  std::string addr(int octet) const { return lab_->address(octet); }

  const std::string prefix_ = "10.77.0";
  std::unique_ptr<ProbeLab> lab_;
  platform::ScopedProfileOverride no_files_{std::nullopt};
};

TEST_F(ProbeLabTest, WholeScanMergesEverySource) {
  auto outcome = lan::scan_lan(lan::scan_seams());
  ASSERT_TRUE(outcome) << outcome.message();
  std::map<std::string, lan::LanDevice> by_addr;
  for (const auto& d : outcome->devices) {
    EXPECT_TRUE(by_addr.emplace(d.addr, d).second) << "twice: " << d.addr;
  }
  for (int octet : {kRouter, kNas, kPrinter, kPc, kCamera, kKiosk, kFirewalled, kClosed, kNoPing, kSpoofer, kBystander,
                    kWolTarget}) {
    ASSERT_TRUE(by_addr.count(addr(octet))) << "missing " << addr(octet);
    const lan::LanDevice& d = by_addr.at(addr(octet));
    EXPECT_EQ(d.transport, "lan");
    EXPECT_FALSE(d.name.empty());
    EXPECT_NE(d.device_type, "host");
    EXPECT_FALSE(d.category.empty());
    EXPECT_EQ(d.connected, true);
  }
  EXPECT_FALSE(by_addr.count(addr(kOwn)));

  const auto& router = by_addr.at(addr(kRouter));
  EXPECT_EQ(router.device_type, "router");
  EXPECT_EQ(router.name, "Router Admin");
  EXPECT_EQ(router.name_source, "http-title");
  EXPECT_EQ(router.model, "lab-router/1.0");
  EXPECT_EQ(router.admin_url, "http://" + addr(kRouter));

  const auto& nas = by_addr.at(addr(kNas));
  EXPECT_EQ(nas.mac, "00:11:32:00:00:10");
  EXPECT_EQ(nas.vendor, "Synology");
  EXPECT_EQ(nas.name, "Lab NAS & Media");
  EXPECT_EQ(nas.name_source, "ssdp");
  EXPECT_EQ(nas.model, "DS920+");
  EXPECT_EQ(nas.open_ports, (std::vector<std::uint16_t>{22, 5000}));
  EXPECT_EQ(nas.admin_url, "http://" + addr(kNas) + ":5000");
  EXPECT_EQ(nas.device_type, "nas");

  const auto& printer = by_addr.at(addr(kPrinter));
  EXPECT_EQ(printer.name, "Office Printer");
  EXPECT_EQ(printer.vendor, "Brother");
  EXPECT_EQ(printer.model, "HL-L2350DW");
  EXPECT_EQ(printer.open_ports, (std::vector<std::uint16_t>{631, 8008, 9100}));
  EXPECT_EQ(printer.device_type, "printer");

  const auto& pc = by_addr.at(addr(kPc));
  EXPECT_EQ(pc.name, "LABPC01");
  EXPECT_EQ(pc.name_source, "netbios");
  EXPECT_EQ(pc.open_ports, (std::vector<std::uint16_t>{445}));

  const auto& camera = by_addr.at(addr(kCamera));
  EXPECT_EQ(camera.name, "IP Camera Front");
  EXPECT_EQ(camera.name_source, "http-title");
  EXPECT_EQ(camera.model, "cam-httpd/2.0");

  const auto& kiosk = by_addr.at(addr(kKiosk));
  EXPECT_EQ(kiosk.name, "kiosk");
  EXPECT_EQ(kiosk.name_source, "dns-ptr");
  EXPECT_EQ(kiosk.model, "mini_httpd");

  EXPECT_EQ(by_addr.at(addr(kClosed)).name, "closedbox");
  EXPECT_TRUE(by_addr.at(addr(kClosed)).open_ports.empty());
  EXPECT_TRUE(by_addr.at(addr(kFirewalled)).open_ports.empty());
  EXPECT_EQ(by_addr.at(addr(kNoPing)).admin_url, "http://" + addr(kNoPing));
  EXPECT_NE(by_addr.at(addr(kSpoofer)).name, "Hijacked");
  EXPECT_NE(by_addr.at(addr(kBystander)).name, "Hijacked");
  EXPECT_NE(by_addr.at(addr(kSpoofer)).name_source, "ssdp");

  const lan::ScanDiagnostics& diag = outcome->diagnostics;
  EXPECT_EQ(diag.lan_ip, addr(kOwn));
  EXPECT_EQ(diag.gateway, addr(kRouter));
  EXPECT_EQ(diag.total_hosts, outcome->devices.size());
  EXPECT_GE(diag.arp_parsed_count, 12u);
  EXPECT_FALSE(diag.local_network_blocked);
  auto state = diag::lock_diag_state();
  ASSERT_TRUE(state->last_scan.has_value());
  EXPECT_EQ((*state->last_scan)["lan_ip"], addr(kOwn));
  EXPECT_EQ((*state->last_scan)["total_hosts"], diag.total_hosts);
  bool logged = false;
  for (const auto& e : state->logs.snapshot()) {
    logged |= e.category == "lan" && e.msg.starts_with("scan ip=" + addr(kOwn) + " gw=" + addr(kRouter) + " ");
  }
  EXPECT_TRUE(logged);
}

TEST_F(ProbeLabTest, PageCommandGetsTheSameRecords) {
  auto reply = lan::scan_local_lan_reply(lan::scan_seams());
  ASSERT_TRUE(reply) << reply.message();
  auto parsed = parse_lenient(*reply);
  ASSERT_TRUE(parsed) << *reply;
  ASSERT_TRUE(parsed->is_array());
  bool nas_seen = false;
  for (const Json& d : *parsed) {
    ASSERT_EQ(d.size(), 16u);
    if (d["addr"] == addr(kNas)) {
      nas_seen = true;
      EXPECT_EQ(d["name"], "Lab NAS & Media");
      EXPECT_EQ(d["open_ports"], Json::array({22, 5000}));
    }
  }
  EXPECT_TRUE(nas_seen);
  EXPECT_TRUE(reply->starts_with("[{\"addr\":")) << reply->substr(0, 40);
}

TEST_F(ProbeLabTest, FingerprintOfTheNas) {
  const Json r = lan::fingerprint_host(platform::system_network(), addr(kNas), "Lab NAS", "Synology");
  EXPECT_EQ(r["open_ports"], Json::array({22, 5000}));
  EXPECT_EQ(r["services"], Json::array({"SSH", "DSM / API"}));
  EXPECT_EQ(r["admin_url"], "http://" + addr(kNas) + ":5000");
  EXPECT_EQ(r["ssh_open"], true);
  const Json quiet = lan::fingerprint_host(platform::system_network(), addr(kFirewalled), "", "");
  EXPECT_EQ(quiet["open_ports"], Json::array());
}

TEST_F(ProbeLabTest, PingByEchoByResetAndNotAtAll) {
  const Json echo = lan::ping_host(addr(kClosed));
  EXPECT_EQ(echo["method"], "icmp") << echo;
  EXPECT_EQ(echo["reachable"], true);
  const Json reset = lan::ping_host(addr(kNoPing));
  EXPECT_EQ(reset["method"], "tcp") << reset;
  EXPECT_EQ(reset["port"], 7000);
  EXPECT_TRUE(reset["output"].get<std::string>().starts_with("TCP port 7000 responded RST")) << reset;
  const Json none = lan::ping_host(addr(kFirewalled));
  EXPECT_EQ(none["reachable"], false) << none;
  EXPECT_EQ(none["ok"], true);
}

TEST_F(ProbeLabTest, WakeOnLanReachesTheReceiver) {
  const Json r = lan::wake_on_lan(platform::system_network(), "02-00-00-00-00-20");
  ASSERT_EQ(r["ok"], true) << r;
  std::vector<std::string> got;
  for (int i = 0; i < 40 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    got = lab_->wol_datagrams(kWolTarget);
  }
  ASSERT_EQ(got.size(), 1u);
  const auto packet = lan::build_magic_packet({0x02, 0, 0, 0, 0, 0x20});
  EXPECT_EQ(got[0], std::string(reinterpret_cast<const char*>(packet.data()), packet.size()));
}

}  // namespace
}  // namespace cv::lab
