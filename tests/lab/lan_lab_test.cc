// The LAN operations against a namespace lab. The outer test makes the lab
// and runs this binary again inside the program's namespace, where the inner
// test (DISABLED_ so that it only runs when asked for) surveys the network
// and prints what it found as one "LAB {json}" line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "common/json.h"
#include "lan/arp_table.h"
#include "lan/mac_vendor.h"
#include "lan/network_info.h"
#include "lan/ping_sweep.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_service.h"

namespace cv::lab {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInsideEnv = "CV_LAB_INSIDE";
constexpr std::chrono::milliseconds kInsideRunTimeout{120000};
constexpr std::string_view kDot = " \xC2\xB7 ";

// True only when this process runs in the lab namespace `name` made by
// "ip netns add" (bound at /run/netns/<name>).
bool in_lab_namespace(const char* name) {
  if (name == nullptr || std::string_view(name).find('/') != std::string_view::npos) return false;
  struct stat self {};
  struct stat lab {};
  if (::stat("/proc/self/ns/net", &self) != 0) return false;
  if (::stat((std::string("/run/netns/") + name).c_str(), &lab) != 0) return false;
  return self.st_ino == lab.st_ino && self.st_dev == lab.st_dev;
}

Json survey() {
  const lan::NetworkInfo info = lan::network_info();
  const auto interfaces = lan::list_private_interfaces(info);
  auto swept = lan::ping_sweep(info.lan_ip, info.gateway);
  EXPECT_TRUE(swept.ok()) << swept.message();
  const lan::PingSweepResult sweep = swept.ok() ? std::move(*swept) : lan::PingSweepResult{};
  const lan::ArpReading arp = lan::read_arp_table();

  Json out = Json::object();
  out["info"] = {{"lan_ip", info.lan_ip},
                 {"subnet", info.subnet},
                 {"gateway", info.gateway},
                 {"interface_kind", info.interface_kind},
                 {"network_name", info.network_name}};
  out["interfaces"] = Json::array();
  for (const auto& i : interfaces) {
    out["interfaces"].push_back({{"alias", i.alias},
                                 {"ip", i.ip},
                                 {"prefix", i.prefix},
                                 {"transport", i.transport},
                                 {"label", i.network_label}});
  }
  out["responders"] = Json::array();
  for (Ipv4 ip : sweep.responders) out["responders"].push_back(ip.to_string());
  out["eperm"] = sweep.eperm;
  out["ehostunreach"] = sweep.ehostunreach;
  out["arp_exit_code"] = arp.exit_code ? Json(*arp.exit_code) : Json(nullptr);
  out["arp_error"] = arp.error_text;
  out["arp"] = Json::array();
  for (const auto& d : arp.records) {
    out["arp"].push_back({{"addr", d.addr}, {"mac", d.mac}, {"vendor", d.vendor}, {"type", d.device_type}});
  }
  return out;
}

// The body that runs inside the lab; refuses to run anywhere else.
TEST(LabInside, DISABLED_Survey) {
  const char* lab_ns = std::getenv(kInsideEnv);
  if (lab_ns == nullptr) GTEST_SKIP() << "runs only inside a lab namespace";
  ASSERT_TRUE(in_lab_namespace(lab_ns)) << "refusing to scan outside the lab namespace " << lab_ns;
  std::printf("LAB %s\n", json_compact(survey()).c_str());
}

// Runs the survey inside `lab` and returns what it printed.
Json survey_in(const Lab& lab) {
  auto run = lab.run_in_program_ns({"env", std::string(kInsideEnv) + "=" + lab.program_netns(), self_executable(),
                                    "--gtest_filter=LabInside.DISABLED_Survey", "--gtest_also_run_disabled_tests"},
                                   kInsideRunTimeout);
  if (!run.ok()) {
    ADD_FAILURE() << run.message();
    return Json();
  }
  EXPECT_TRUE(run->success()) << run->out << run->err;
  const std::size_t at = run->out.find("LAB ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no survey line in:\n" << run->out << run->err;
    return Json();
  }
  const std::size_t end = run->out.find('\n', at);
  auto parsed = parse_lenient(run->out.substr(at + 4, end - at - 4));
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.message();
    return Json();
  }
  return *parsed;
}

// Makes the lab, surveys it from inside and tears it down; `found` stays
// null when the lab cannot be made here (the test is then skipped) or failed.
void survey_of(LabLayout layout, Json& found) {
  if (auto why = lab_unavailable_reason()) GTEST_SKIP() << *why;
  auto lab = Lab::create(std::move(layout));
  ASSERT_TRUE(lab.ok()) << "lab: " << lab.message();
  found = survey_in(**lab);
  ASSERT_TRUE(found.is_object());
  ::testing::Test::RecordProperty("survey", found.dump());
}

std::string lab_ip(int octet) { return "10.77.0." + std::to_string(octet); }

LabLayout home_site() {
  LabLayout layout;
  layout.hosts = {
      {"router", 1, "24:5a:4c:00:00:01", true, {}},    // Ubiquiti
      {"pi", 20, "b8:27:eb:00:00:14", true, {}},       // Raspberry Pi Foundation
      {"nas", 30, "00:11:32:00:00:1e", false, {}},     // Synology, ignores ping
      {"phone", 40, "da:00:00:00:00:28", false, {}},   // randomized, ignores ping
      {"unknown", 50, "00:11:22:00:00:32", true, {}},  // no known maker
  };
  return layout;
}

void expect_home_site_found(bool ping_sockets) {
  SCOPED_TRACE(ping_sockets ? "datagram ping sockets" : "raw ping sockets");
  LabLayout layout = home_site();
  layout.program_ping_sockets = ping_sockets;
  const std::vector<LabHost> hosts = layout.hosts;
  Json found;
  survey_of(std::move(layout), found);
  if (!found.is_object()) return;

  const Json& info = found["info"];
  EXPECT_EQ(info["lan_ip"], "10.77.0.10");
  EXPECT_EQ(info["subnet"], "10.77.0.0/24");
  EXPECT_EQ(info["gateway"], "10.77.0.1");
  // No wireless tool answers inside the lab, so the summary is a plain LAN.
  EXPECT_EQ(info["interface_kind"], "LAN");
  EXPECT_EQ(info["network_name"], "LAN" + std::string(kDot) + "10.77.0.x");

  ASSERT_EQ(found["interfaces"].size(), 1u) << found["interfaces"].dump();
  EXPECT_EQ(found["interfaces"][0]["alias"], "eth0");
  EXPECT_EQ(found["interfaces"][0]["ip"], "10.77.0.10");
  EXPECT_EQ(found["interfaces"][0]["prefix"], "10.77.0");
  EXPECT_EQ(found["interfaces"][0]["transport"], "lan");
  EXPECT_EQ(found["interfaces"][0]["label"], "eth0" + std::string(kDot) + "10.77.0.0/24");

  std::vector<std::string> answering;
  for (const LabHost& h : hosts) {
    if (h.answers_icmp) answering.push_back(lab_ip(h.octet));
  }
  EXPECT_EQ(found["responders"].get<std::vector<std::string>>(), answering);
  EXPECT_EQ(found["eperm"], 0);
  EXPECT_EQ(found["ehostunreach"], 0);

  EXPECT_EQ(found["arp_exit_code"], 0) << found["arp_error"];
  std::map<std::string, Json> arp;
  for (const Json& d : found["arp"]) arp[d["addr"].get<std::string>()] = d;
  for (const LabHost& h : hosts) {
    const std::string ip = lab_ip(h.octet);
    ASSERT_TRUE(arp.count(ip)) << h.name << " " << ip << " missing from " << found["arp"].dump();
    EXPECT_EQ(arp[ip]["mac"], h.mac) << h.name;
    EXPECT_EQ(arp[ip]["vendor"], lan::mac_vendor(h.mac)) << h.name;
  }
  EXPECT_EQ(arp["10.77.0.20"]["vendor"], "Raspberry Pi Foundation");
  EXPECT_EQ(arp["10.77.0.30"]["vendor"], "Synology");
  EXPECT_EQ(arp["10.77.0.40"]["vendor"], "Private / Randomized MAC");
  EXPECT_EQ(arp["10.77.0.50"]["vendor"], "");
  EXPECT_EQ(arp.size(), hosts.size()) << "only the lab's hosts: " << found["arp"].dump();
}

TEST(LanLab, SweepAndArpFindEveryHostWithMacAndVendor) {
  expect_home_site_found(false);
  if (IsSkipped() || HasFailure()) return;
  expect_home_site_found(true);
}

TEST(LanLab, GatewayThatIgnoresPingIsReachedByTcp) {
  LabLayout layout;
  layout.hosts = {
      {"router", 1, "ec:30:dd:00:00:01", false, {lab_service("tcp-listen", {"443"})}},
      {"silent", 77, "00:11:32:00:00:4d", false, {}},
  };
  Json found;
  survey_of(std::move(layout), found);
  if (!found.is_object()) return;
  // Nobody answers the ping; the gateway is found on 443 after 80 is refused.
  EXPECT_EQ(found["responders"].get<std::vector<std::string>>(), std::vector<std::string>{"10.77.0.1"});
  std::set<std::string> arp;
  for (const Json& d : found["arp"]) arp.insert(d["addr"].get<std::string>());
  EXPECT_EQ(arp, (std::set<std::string>{"10.77.0.1", "10.77.0.77"})) << "ARP-only hosts still appear";
}

TEST(LanLab, ServicesKeepServingAfterTheyWriteOutput) {
  if (auto why = lab_unavailable_reason()) GTEST_SKIP() << *why;
  LabLayout layout;
  layout.hosts = {{"web", 5, "00:11:32:00:00:05", true, {lab_service("tcp-listen", {"8080"})}}};
  auto lab = Lab::create(std::move(layout));
  ASSERT_TRUE(lab.ok()) << "lab: " << lab.message();
  // tcp-listen reports every connection on its standard output; the later
  // connections only succeed while it is still alive.
  auto run = (*lab)->run_in_program_ns(
      {"bash", "-c", "for i in 1 2 3; do exec 3<>/dev/tcp/10.77.0.5/8080 || exit 1; exec 3<&-; sleep 0.2; done"}, 10s);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_TRUE(run->success()) << run->err;
}

TEST(LanLab, SocketErrorsOfABlockedNetworkAreCounted) {
  // Nobody answers; the system refuses .2 (EACCES) and has no route to .3
  // (EHOSTUNREACH); .4 simply does not answer (a time-out counts nothing).
  LabLayout layout;
  layout.program_routes = {{"prohibit", "10.77.0.2/32"}, {"unreachable", "10.77.0.3/32"}};
  Json found;
  survey_of(std::move(layout), found);
  if (!found.is_object()) return;
  EXPECT_TRUE(found["responders"].empty()) << found["responders"].dump();
  EXPECT_EQ(found["eperm"], 1);
  EXPECT_EQ(found["ehostunreach"], 1);
  EXPECT_TRUE(found["arp"].empty()) << found["arp"].dump();
}

}  // namespace
}  // namespace cv::lab
