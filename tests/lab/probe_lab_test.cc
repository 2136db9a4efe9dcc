// The LAN probes and the whole scan against simulated devices in a
// namespace lab. Each outer test makes a lab and runs this binary again
// inside the program's namespace, where an inner test (DISABLED_, run only
// when asked for, and refusing to run outside a lab namespace) does the
// work and prints what it got as one "LAB {json}" line.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <map>

#include "common/json.h"
#include "diag/diag_state.h"
#include "lan/fingerprint.h"
#include "lan/host_ping.h"
#include "lan/lan_commands.h"
#include "lan/lan_scan.h"
#include "lan/wol_packet.h"
#include "platform/paths.h"
#include "tests/lab/lab.h"
#include "tests/lab/probe_device.h"

namespace cv::lab {
namespace {

constexpr const char* kInsideEnv = "CV_PROBE_LAB_INSIDE";
constexpr std::chrono::milliseconds kInsideRunTimeout{120000};
const std::string kPrefix = "10.77.0";

constexpr std::uint8_t kOwn = 23;
constexpr std::uint8_t kRouter = 254;
constexpr std::uint8_t kNas = 10;
constexpr std::uint8_t kPrinter = 11;
constexpr std::uint8_t kPc = 12;
constexpr std::uint8_t kCamera = 13;
constexpr std::uint8_t kKiosk = 14;
constexpr std::uint8_t kFirewalled = 15;
constexpr std::uint8_t kClosed = 16;
constexpr std::uint8_t kNoPing = 17;
constexpr std::uint8_t kSpoofer = 18;
constexpr std::uint8_t kBystander = 19;
constexpr std::uint8_t kWolTarget = 20;

std::string addr(int octet) { return kPrefix + "." + std::to_string(octet); }

std::vector<LabDevice> lab_devices(const std::string& prefix, const std::string& wol_file) {
  std::vector<LabDevice> hosts;
  LabDevice router;
  router.octet = kRouter;
  router.pages = {{80, "Router Admin", "lab-router/1.0", ""}};
  router.ptr_records = {
      {prefix + ".14", "kiosk.lan."}, {prefix + ".16", "closedbox.home.lan"}, {prefix + ".12", "pc-from-dns.lan"}};
  hosts.push_back(router);

  LabDevice nas;
  nas.octet = kNas;
  nas.name = "nas";
  nas.mac = "00:11:32:00:00:10";
  nas.open_ports = {22};
  nas.pages = {{5000, "DiskStation", "nginx", ""}};
  nas.upnp = UpnpDescription{49152, "/rootDesc.xml", "Lab NAS &amp; Media", "Synology", "DS920+"};
  hosts.push_back(nas);

  LabDevice printer;
  printer.octet = kPrinter;
  printer.mac = "00:1b:a9:00:00:11";
  printer.open_ports = {631, 9100};
  printer.upnp = UpnpDescription{8008, "/desc.xml", "Office Printer", "Brother", "HL-L2350DW"};
  hosts.push_back(printer);

  LabDevice pc;
  pc.octet = kPc;
  pc.open_ports = {445};
  pc.netbios = {{"WORKGROUP", 0x00, true}, {"__MSBROWSE__", 0x01, false}, {"LABPC01", 0x00, false}};
  hosts.push_back(pc);

  LabDevice camera;
  camera.octet = kCamera;
  camera.pages = {{80, "IP  Camera\n Front", "cam-httpd/2.0", ""}};
  hosts.push_back(camera);

  LabDevice kiosk;
  kiosk.octet = kKiosk;
  kiosk.pages = {{80, "LOGIN", "mini_httpd", ""}};
  hosts.push_back(kiosk);

  LabDevice firewalled;
  firewalled.octet = kFirewalled;
  firewalled.firewalled = true;
  hosts.push_back(firewalled);

  LabDevice closed;
  closed.octet = kClosed;
  hosts.push_back(closed);

  LabDevice no_ping;
  no_ping.octet = kNoPing;
  no_ping.ignore_ping = true;
  no_ping.open_ports = {80};
  hosts.push_back(no_ping);

  LabDevice spoofer;
  spoofer.octet = kSpoofer;
  spoofer.ssdp_location = "http://" + prefix + ".19:8080/desc.xml";
  hosts.push_back(spoofer);

  LabDevice bystander;
  bystander.octet = kBystander;
  bystander.pages = {{8080, "", "", "<root><friendlyName>Hijacked</friendlyName></root>"}};
  hosts.push_back(bystander);

  LabDevice wol;
  wol.octet = kWolTarget;
  wol.wol_file = wol_file;
  hosts.push_back(wol);
  return hosts;
}

class ProbeLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = lab_unavailable_reason()) GTEST_SKIP() << "no namespace lab here: " << *why;
    wol_file_ = ::testing::TempDir() + "cv-probe-lab-wol-" + std::to_string(getpid());
    std::remove(wol_file_.c_str());
    LabLayout layout;
    layout.prefix = kPrefix;
    layout.program_octet = kOwn;
    layout.gateway_octet = kRouter;
    for (const auto& d : lab_devices(kPrefix, wol_file_)) layout.hosts.push_back(probe_lab_host(d, kPrefix, kOwn));
    auto lab = Lab::create(std::move(layout));
    ASSERT_TRUE(lab) << lab.message();
    lab_ = std::move(lab).value();
  }
  void TearDown() override {
    lab_.reset();
    if (!wol_file_.empty()) std::remove(wol_file_.c_str());
  }

  // Runs inner test `name` inside the lab and returns its LAB line.
  Json inside(const std::string& name) {
    auto run =
        lab_->run_in_program_ns({"env", std::string(kInsideEnv) + "=" + lab_->program_netns(), self_executable(),
                                 "--gtest_filter=ProbeLabInside.DISABLED_" + name, "--gtest_also_run_disabled_tests"},
                                kInsideRunTimeout);
    if (!run) {
      ADD_FAILURE() << run.message();
      return Json();
    }
    EXPECT_TRUE(run->success()) << run->out << run->err;
    const std::size_t at = run->out.find("LAB ");
    if (at == std::string::npos) {
      ADD_FAILURE() << "no LAB line in:\n" << run->out << run->err;
      return Json();
    }
    auto parsed = parse_lenient(run->out.substr(at + 4, run->out.find('\n', at) - at - 4));
    if (!parsed) {
      ADD_FAILURE() << parsed.message();
      return Json();
    }
    return *parsed;
  }

  std::string wol_file_;
  std::unique_ptr<Lab> lab_;
};

void print_lab_line(const Json& j) { std::printf("LAB %s\n", json_compact(j).c_str()); }

TEST(ProbeLabInside, DISABLED_Scan) {
  if (!inside_lab_namespace(kInsideEnv)) GTEST_SKIP() << "runs only inside a lab namespace";
  platform::ScopedProfileOverride no_files(std::nullopt);
  auto reply = lan::scan_local_lan_reply(lan::default_lan_seams());
  ASSERT_TRUE(reply) << reply.message();
  auto devices = parse_lenient(*reply);
  ASSERT_TRUE(devices) << *reply;
  Json out = {{"devices", *devices}, {"raw_start", reply->substr(0, 10)}};
  auto state = diag::lock_diag_state();
  out["last_scan"] = state->last_scan ? *state->last_scan : Json(nullptr);
  out["lan_log"] = Json::array();
  for (const auto& e : state->logs.snapshot()) {
    if (e.category == "lan") out["lan_log"].push_back(e.level + " " + e.msg);
  }
  print_lab_line(out);
}

TEST(ProbeLabInside, DISABLED_SingleHost) {
  if (!inside_lab_namespace(kInsideEnv)) GTEST_SKIP() << "runs only inside a lab namespace";
  platform::ScopedProfileOverride no_files(std::nullopt);
  print_lab_line({
      {"fingerprint_nas", lan::fingerprint_host(addr(kNas), "Lab NAS", "Synology")},
      {"fingerprint_quiet", lan::fingerprint_host(addr(kFirewalled), "", "")},
      {"ping_echo", lan::ping_host(addr(kClosed))},
      {"ping_reset", lan::ping_host(addr(kNoPing))},
      {"ping_none", lan::ping_host(addr(kFirewalled))},
      {"wol", lan::wake_on_lan("02-00-00-00-00-20")},
  });
}

TEST_F(ProbeLabTest, WholeScanMergesEverySource) {
  const Json out = inside("Scan");
  ASSERT_TRUE(out.is_object());
  std::map<std::string, Json> by_addr;
  for (const Json& d : out["devices"]) {
    ASSERT_EQ(d.size(), 16u);
    EXPECT_TRUE(by_addr.emplace(d["addr"].get<std::string>(), d).second) << "twice: " << d["addr"];
  }
  EXPECT_EQ(out["raw_start"], "[{\"addr\":\"");
  for (int octet : {kRouter, kNas, kPrinter, kPc, kCamera, kKiosk, kFirewalled, kClosed, kNoPing, kSpoofer, kBystander,
                    kWolTarget}) {
    ASSERT_TRUE(by_addr.count(addr(octet))) << "missing " << addr(octet);
    const Json& d = by_addr.at(addr(octet));
    EXPECT_EQ(d["transport"], "lan");
    EXPECT_NE(d["name"], "");
    EXPECT_NE(d["device_type"], "host");
    EXPECT_NE(d["category"], "");
    EXPECT_EQ(d["connected"], true);
  }
  EXPECT_FALSE(by_addr.count(addr(kOwn)));

  const Json& router = by_addr.at(addr(kRouter));
  EXPECT_EQ(router["device_type"], "router");
  EXPECT_EQ(router["name"], "Router Admin");
  EXPECT_EQ(router["name_source"], "http-title");
  EXPECT_EQ(router["model"], "lab-router/1.0");
  EXPECT_EQ(router["admin_url"], "http://" + addr(kRouter));

  const Json& nas = by_addr.at(addr(kNas));
  EXPECT_EQ(nas["mac"], "00:11:32:00:00:10");
  EXPECT_EQ(nas["vendor"], "Synology");
  EXPECT_EQ(nas["name"], "Lab NAS & Media");
  EXPECT_EQ(nas["name_source"], "ssdp");
  EXPECT_EQ(nas["model"], "DS920+");
  EXPECT_EQ(nas["open_ports"], Json::array({22, 5000}));
  EXPECT_EQ(nas["admin_url"], "http://" + addr(kNas) + ":5000");
  EXPECT_EQ(nas["device_type"], "nas");

  const Json& printer = by_addr.at(addr(kPrinter));
  EXPECT_EQ(printer["name"], "Office Printer");
  EXPECT_EQ(printer["vendor"], "Brother");
  EXPECT_EQ(printer["model"], "HL-L2350DW");
  EXPECT_EQ(printer["open_ports"], Json::array({631, 8008, 9100}));
  EXPECT_EQ(printer["device_type"], "printer");

  const Json& pc = by_addr.at(addr(kPc));
  EXPECT_EQ(pc["name"], "LABPC01");
  EXPECT_EQ(pc["name_source"], "netbios");
  EXPECT_EQ(pc["open_ports"], Json::array({445}));

  const Json& camera = by_addr.at(addr(kCamera));
  EXPECT_EQ(camera["name"], "IP Camera Front");
  EXPECT_EQ(camera["name_source"], "http-title");
  EXPECT_EQ(camera["model"], "cam-httpd/2.0");

  const Json& kiosk = by_addr.at(addr(kKiosk));
  EXPECT_EQ(kiosk["name"], "kiosk");
  EXPECT_EQ(kiosk["name_source"], "dns-ptr");
  EXPECT_EQ(kiosk["model"], "mini_httpd");

  EXPECT_EQ(by_addr.at(addr(kClosed))["name"], "closedbox");
  EXPECT_EQ(by_addr.at(addr(kClosed))["open_ports"], Json::array());
  EXPECT_EQ(by_addr.at(addr(kFirewalled))["open_ports"], Json::array());
  EXPECT_EQ(by_addr.at(addr(kNoPing))["admin_url"], "http://" + addr(kNoPing));
  EXPECT_NE(by_addr.at(addr(kSpoofer))["name"], "Hijacked");
  EXPECT_NE(by_addr.at(addr(kSpoofer))["name_source"], "ssdp");
  EXPECT_NE(by_addr.at(addr(kBystander))["name"], "Hijacked");

  const Json& scan = out["last_scan"];
  ASSERT_TRUE(scan.is_object());
  EXPECT_EQ(scan["lan_ip"], addr(kOwn));
  EXPECT_EQ(scan["gateway"], addr(kRouter));
  EXPECT_EQ(scan["total_hosts"], out["devices"].size());
  EXPECT_GE(scan["arp_parsed_count"].get<int>(), 12);
  EXPECT_EQ(scan["local_network_blocked"], false);
  ASSERT_EQ(out["lan_log"].size(), 1u);
  EXPECT_TRUE(
      out["lan_log"][0].get<std::string>().starts_with("info scan ip=" + addr(kOwn) + " gw=" + addr(kRouter) + " "))
      << out["lan_log"][0];
}

TEST_F(ProbeLabTest, FingerprintPingAndWakeOnLan) {
  const Json out = inside("SingleHost");
  ASSERT_TRUE(out.is_object());
  const Json& fp = out["fingerprint_nas"];
  EXPECT_EQ(fp["open_ports"], Json::array({22, 5000}));
  EXPECT_EQ(fp["services"], Json::array({"SSH", "DSM / API"}));
  EXPECT_EQ(fp["admin_url"], "http://" + addr(kNas) + ":5000");
  EXPECT_EQ(fp["ssh_open"], true);
  EXPECT_EQ(out["fingerprint_quiet"]["open_ports"], Json::array());

  EXPECT_EQ(out["ping_echo"]["method"], "icmp") << out["ping_echo"];
  EXPECT_EQ(out["ping_echo"]["reachable"], true);
  const Json& reset = out["ping_reset"];
  EXPECT_EQ(reset["method"], "tcp") << reset;
  EXPECT_EQ(reset["port"], 7000);
  EXPECT_TRUE(reset["output"].get<std::string>().starts_with("TCP port 7000 responded RST")) << reset;
  EXPECT_EQ(out["ping_none"]["reachable"], false) << out["ping_none"];
  EXPECT_EQ(out["ping_none"]["ok"], true);

  ASSERT_EQ(out["wol"], (Json{{"mac", "02:00:00:00:00:20"}, {"ok", true}}));
  std::vector<std::string> got;
  for (int i = 0; i < 40 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(wol_file_);
    for (std::string line; std::getline(in, line);) got.push_back(line);
  }
  ASSERT_EQ(got.size(), 1u);
  const auto packet = lan::build_magic_packet({0x02, 0, 0, 0, 0, 0x20});
  EXPECT_EQ(got[0], hex_bytes(std::string(reinterpret_cast<const char*>(packet.data()), packet.size())));
}

}  // namespace
}  // namespace cv::lab
