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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ipv4.h"
#include "lan/lan_scan.h"
#include "lan/name_lookup.h"
#include "lan/ping_sweep.h"
#include "lan/ssdp_discovery.h"
#include "lan/web_probe.h"
#include "platform/paths.h"
#include "tests/lab/probe_lab.h"

namespace {

using cv::lab::HostSpec;
using Clock = std::chrono::steady_clock;

constexpr int kOwnOctet = 200;
constexpr int kRouterOctet = 254;
constexpr int kPeerTimeoutMs = 60'000;
const std::string kPrefix = "10.79.0";

// Host i of the lab, by a fixed mix of kinds.
HostSpec host_spec(int i) {
  HostSpec h;
  h.octet = i + 1;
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

int main(int argc, char** argv) {
  const int hosts = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 190) : 40;
  const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 20) : 3;

  auto lab = cv::lab::ProbeLab::create(kPrefix, kOwnOctet, kRouterOctet);
  if (!lab) {
    std::fprintf(stderr, "lan-scan bench: cannot make the lab: %s\n", lab.message().c_str());
    return 2;
  }
  std::set<std::string> expected;
  HostSpec router;
  router.octet = kRouterOctet;
  router.pages = {{80, "Router", "lab-router", ""}};
  std::vector<HostSpec> specs;
  for (int i = 0; i < hosts; ++i) specs.push_back(host_spec(i));
  for (const auto& s : specs) {
    if (s.octet % 8 == 7) router.ptr_records[(*lab)->address(s.octet)] = "host" + std::to_string(s.octet) + ".lan";
  }
  specs.push_back(router);
  int firewalled = 0;
  for (const auto& s : specs) {
    if (auto st = (*lab)->add_host(s); !st) {
      std::fprintf(stderr, "lan-scan bench: host %d: %s\n", s.octet, st.message().c_str());
      return 2;
    }
    expected.insert((*lab)->address(s.octet));
    firewalled += s.firewalled ? 1 : 0;
  }
  if (auto st = (*lab)->enter_computer(); !st) {
    std::fprintf(stderr, "lan-scan bench: %s\n", st.message().c_str());
    return 2;
  }
  cv::platform::ScopedProfileOverride no_files(std::nullopt);
  const std::vector<std::string> flush = {"ip", "neigh", "flush", "all"};

  std::vector<double> ours_ms, nmap_ms, arpscan_ms;
  std::size_t ours_found = 0, nmap_found = 0, arpscan_found = 0, targets = 0, unnamed = 0;
  for (int r = 0; r < rounds; ++r) {
    (void)(*lab)->run_in_computer(flush, kPeerTimeoutMs);
    auto t0 = Clock::now();
    auto outcome = cv::lan::scan_lan(cv::lan::scan_seams());
    ours_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!outcome) {
      std::fprintf(stderr, "lan-scan bench: scan failed: %s\n", outcome.message().c_str());
      return 1;
    }
    std::set<std::string> seen;
    targets = 0;
    for (const auto& d : outcome->devices) {
      if (expected.count(d.addr)) seen.insert(d.addr);
      if (cv::parse_ipv4(d.addr)) ++targets;
    }
    ours_found = seen.size();
    unnamed = 0;
    for (const auto& s : specs) unnamed += s.upnp ? 0 : 1;

    (void)(*lab)->run_in_computer(flush, kPeerTimeoutMs);
    t0 = Clock::now();
    auto nmap = (*lab)->run_in_computer({"nmap", "-sn", "-n", kPrefix + ".0/24"}, kPeerTimeoutMs);
    nmap_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    nmap_found = nmap ? found_in(*nmap, expected) : 0;

    (void)(*lab)->run_in_computer(flush, kPeerTimeoutMs);
    t0 = Clock::now();
    auto arpscan = (*lab)->run_in_computer({"arp-scan", "--localnet", "-I", (*lab)->bridge()}, kPeerTimeoutMs);
    arpscan_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    arpscan_found = arpscan ? found_in(*arpscan, expected) : 0;
  }

  // The floor the scan's own waits set, for this lab: the sweep's slowest
  // chunk (four silent addresses) alongside the SSDP window, then the name
  // lookups' reply waits for hosts that do not answer, then the slowest web
  // probe (a firewalled host lets every port run out its connect limit).
  using namespace cv::lan;
  const long long sweep = 4 * ms(kSweepPingWait) + ms(kSweepFinalPause);
  const long long ssdp = ms(kSsdpAnswerWindow);
  const std::size_t lookup_rounds = (unnamed + kMaxLookupThreads - 1) / kMaxLookupThreads;
  const long long names = static_cast<long long>(lookup_rounds) * std::max(ms(kNetbiosReceiveTimeout), ms(kDnsReceiveTimeout));
  const std::size_t probe_rounds = (targets + kMaxWebProbeThreads - 1) / kMaxWebProbeThreads;
  const long long slowest_probe = firewalled > 0 ? static_cast<long long>(kWebProbePorts.size()) * ms(kPortConnectTimeout)
                                                 : ms(kPageConnectTimeout) + ms(kPageSendTimeout) + ms(kPageReceiveTimeout);
  const long long web = static_cast<long long>(probe_rounds) * slowest_probe;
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
  std::printf("critical path from the time-outs: max(sweep %lld, ssdp %lld) + names %lld + web probes %lld = %lld ms\n",
              sweep, ssdp, names, web, floor);
  std::printf("our scan over its floor: %+.0f ms (%.2fx)\n", ours - static_cast<double>(floor),
              ours / static_cast<double>(floor));
  return 0;
}
