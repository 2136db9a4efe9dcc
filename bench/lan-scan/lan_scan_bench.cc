// LAN scan benchmark: our full scan against `nmap -sn -n` and
// `arp-scan --localnet` in the same namespace lab, in the same run.
//
// Prints per tool the median wall time over the rounds, its ratio to ours,
// how many of the lab's hosts it found, and the floor that the scan's own
// time-outs put under its wall time. Needs root for the lab; every packet
// stays inside it.
//
//   lan_scan_bench [hosts=40] [rounds=3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ipv4.h"
#include "common/json.h"
#include "lan/lan_device.h"
#include "lan/lan_scan.h"
#include "lan/name_lookup.h"
#include "lan/ping_sweep.h"
#include "lan/ssdp_discovery.h"
#include "lan/web_probe.h"
#include "platform/paths.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_service.h"
#include "tests/lab/probe_device.h"

namespace {

using cv::lab::LabDevice;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kOwnOctet = 200;
constexpr std::uint8_t kRouterOctet = 254;
constexpr const char* kInsideEnv = "CV_LAN_BENCH_INSIDE";
constexpr int kPeerTimeoutMs = 60'000;
const std::string kPrefix = "10.79.0";

// Host i of the lab, by a fixed mix of kinds.
LabDevice lab_device(int i) {
  LabDevice h;
  h.octet = static_cast<std::uint8_t>(i + 1);
  switch (i % 8) {
    case 0:
      h.upnp = cv::lab::UpnpDescription{49152, "/rootDesc.xml", "Media " + std::to_string(i), "Synology", "DS220+"};
      h.pages = {{5000, "DiskStation", "nginx", ""}};
      break;
    case 1:
      h.netbios = {{"WORKGROUP", 0x00, true}, {"PC" + std::to_string(i), 0x00, false}};
      h.open_ports = {445};
      break;
    case 2:
      h.pages = {{80, "Camera " + std::to_string(i), "cam-httpd", ""}};
      break;
    case 3:
      h.firewalled = true;
      break;
    case 4:
      h.ignore_ping = true;
      h.open_ports = {22};
      break;
    case 5:
      h.upnp = cv::lab::UpnpDescription{8008, "/desc.xml", "Printer " + std::to_string(i), "Brother", "HL"};
      h.open_ports = {631, 9100};
      break;
    default:
      break;  // a host with nothing open
  }
  return h;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Addresses of `expected` that appear as a whole word in `text`.
std::size_t found_in(const std::string& text, const std::set<std::string>& expected) {
  std::istringstream in(text);
  std::set<std::string> seen;
  for (std::string word; in >> word;) {
    word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == '(' || c == ')'; }), word.end());
    if (expected.count(word)) seen.insert(word);
  }
  return seen.size();
}

long long ms(std::chrono::milliseconds d) { return d.count(); }

}  // namespace

// Inside the lab: one scan, printed as "BENCH {ms, addrs}".
int scan_inside() {
  if (!cv::lab::inside_lab_namespace(kInsideEnv)) {
    std::fprintf(stderr, "lan-scan bench: refusing to scan outside the lab namespace\n");
    return 2;
  }
  cv::platform::ScopedProfileOverride no_files(std::nullopt);
  const auto t0 = Clock::now();
  auto outcome = cv::lan::scan_lan(cv::lan::default_lan_seams());
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!outcome) {
    std::fprintf(stderr, "lan-scan bench: scan failed: %s\n", outcome.message().c_str());
    return 1;
  }
  cv::Json out = {{"ms", took}, {"addrs", cv::Json::array()}};
  for (const auto& d : outcome->devices) out["addrs"].push_back(d.addr);
  std::printf("BENCH %s\n", cv::json_compact(out).c_str());
  return 0;
}

double wall_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--lab-service") return cv::lab::lab_main(argc, argv);
  if (std::getenv(kInsideEnv) != nullptr) return scan_inside();
  const int hosts = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 190) : 40;
  const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 20) : 3;
  if (auto why = cv::lab::lab_unavailable_reason()) {
    std::fprintf(stderr, "lan-scan bench: no namespace lab here: %s\n", why->c_str());
    return 2;
  }

  std::vector<LabDevice> devices;
  for (int i = 0; i < hosts; ++i) devices.push_back(lab_device(i));
  LabDevice router;
  router.name = "router";
  router.octet = kRouterOctet;
  router.pages = {{80, "Router", "lab-router", ""}};
  for (const auto& s : devices) {
    if (s.octet % 8 == 7)
      router.ptr_records[kPrefix + "." + std::to_string(s.octet)] = "host" + std::to_string(s.octet) + ".lan";
  }
  devices.push_back(router);
  cv::lab::LabLayout layout;
  layout.prefix = kPrefix;
  layout.program_octet = kOwnOctet;
  layout.gateway_octet = kRouterOctet;
  std::set<std::string> expected;
  int firewalled = 0;
  std::size_t silent_lookups = 0;  // hosts the name lookups ask that give no NetBIOS answer
  for (const auto& s : devices) {
    layout.hosts.push_back(cv::lab::probe_lab_host(s, kPrefix, kOwnOctet));
    expected.insert(kPrefix + "." + std::to_string(s.octet));
    firewalled += s.firewalled ? 1 : 0;
    silent_lookups += !s.upnp && s.netbios.empty() ? 1 : 0;
  }
  auto lab = cv::lab::Lab::create(std::move(layout));
  if (!lab) {
    std::fprintf(stderr, "lan-scan bench: cannot make the lab: %s\n", lab.message().c_str());
    return 2;
  }
  const cv::lab::Lab& l = **lab;
  const auto in_lab = [&](const std::vector<std::string>& command) {
    return l.run_in_program_ns(command, std::chrono::milliseconds(kPeerTimeoutMs));
  };
  const std::vector<std::string> flush = {"ip", "neigh", "flush", "all"};

  std::vector<double> ours_ms, nmap_ms, arpscan_ms;
  std::size_t ours_found = 0, nmap_found = 0, arpscan_found = 0;
  std::set<std::string> ours_missing;
  for (int r = 0; r < rounds; ++r) {
    (void)in_lab(flush);
    auto ours = in_lab({"env", std::string(kInsideEnv) + "=" + l.program_netns(), cv::lab::self_executable()});
    const std::size_t at = ours && ours->success() ? ours->out.find("BENCH ") : std::string::npos;
    if (at == std::string::npos) {
      std::fprintf(stderr, "lan-scan bench: our scan gave no result: %s\n",
                   ours ? (ours->out + ours->err).c_str() : ours.message().c_str());
      return 1;
    }
    auto parsed = cv::parse_lenient(ours->out.substr(at + 6, ours->out.find('\n', at) - at - 6));
    if (!parsed) return 1;
    ours_ms.push_back((*parsed)["ms"].get<double>());
    std::set<std::string> seen;
    for (const auto& a : (*parsed)["addrs"]) {
      const std::string text = a.get<std::string>();
      if (expected.count(text)) seen.insert(text);
    }
    ours_found = seen.size();
    ours_missing.clear();
    for (const auto& a : expected) {
      if (!seen.count(a)) ours_missing.insert(a);
    }

    (void)in_lab(flush);
    auto t0 = Clock::now();
    auto nmap = in_lab({"nmap", "-sn", "-n", kPrefix + ".0/24"});
    nmap_ms.push_back(wall_ms(t0));
    nmap_found = nmap ? found_in(nmap->out, expected) : 0;

    (void)in_lab(flush);
    t0 = Clock::now();
    auto arpscan = in_lab({"arp-scan", "--localnet", "-I", "eth0"});
    arpscan_ms.push_back(wall_ms(t0));
    arpscan_found = arpscan ? found_in(arpscan->out, expected) : 0;
  }

  // The floor the scan's own waits set, for this lab: the sweep's slowest
  // chunk (four silent addresses) alongside the SSDP window; then the
  // NetBIOS reply waits of the hosts that do not answer, at most 32 at a
  // time (the lab's DNS server answers every PTR query at once); then the
  // web probes of the firewalled hosts, where every port runs out its
  // connect limit, at most 64 at a time (any other probe ends sooner).
  using namespace cv::lan;
  const long long sweep = 4 * ms(kSweepPingWait) + ms(kSweepFinalPause);
  const long long ssdp = ms(kSsdpAnswerWindow);
  const long long names =
      static_cast<long long>((silent_lookups + kMaxLookupThreads - 1) / kMaxLookupThreads) * ms(kNetbiosReceiveTimeout);
  const long long slowest_probe = static_cast<long long>(kWebProbePorts.size()) * ms(kPortConnectTimeout);
  const long long web =
      static_cast<long long>((static_cast<std::size_t>(firewalled) + kMaxWebProbeThreads - 1) / kMaxWebProbeThreads) *
      slowest_probe;
  const long long floor = std::max(sweep, ssdp) + names + web;

  const double ours = median(ours_ms);
  std::printf("lan-scan bench: %zu lab hosts (%d firewalled), %d round(s), medians\n", expected.size(), firewalled,
              rounds);
  std::printf("%-28s %10s %8s %8s\n", "tool", "wall ms", "ratio", "found");
  std::printf("%-28s %10.0f %8.2f %5zu/%zu\n", "corvantis run_lan_scan", ours, 1.0, ours_found, expected.size());
  std::printf("%-28s %10.0f %8.2f %5zu/%zu\n", "nmap -sn -n", median(nmap_ms), median(nmap_ms) / ours, nmap_found,
              expected.size());
  std::printf("%-28s %10.0f %8.2f %5zu/%zu\n", "arp-scan --localnet", median(arpscan_ms), median(arpscan_ms) / ours,
              arpscan_found, expected.size());
  for (const auto& a : ours_missing) std::printf("not found by our scan: %s\n", a.c_str());
  std::printf("critical path from the time-outs: max(sweep %lld, ssdp %lld) + names %lld + web probes %lld = %lld ms\n",
              sweep, ssdp, names, web, floor);
  std::printf("our scan over its floor: %+.0f ms (%.2fx)\n", ours - static_cast<double>(floor),
              ours / static_cast<double>(floor));
  return 0;
}
