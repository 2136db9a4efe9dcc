// LAN scan benchmark: our full scan against `nmap -sn -n` and
// `arp-scan --localnet` in the same namespace lab, in the same run, and
// against itself with every step waiting for the one before (the order the
// overlapped scan must equal in its results).
//
// For each lab (by default 40 and 190 hosts of a fixed mix, then the same
// with every second host firewalled) it prints per tool the median wall
// time over the rounds, its ratio to ours and how many of the lab's hosts
// it found, and the floor that the scan's own time-outs put under its wall
// time; a summary puts the labs side by side. Needs root for the lab; every
// packet stays inside it.
//
//   lan_scan_bench [rounds=3] [lab...]     lab: "<hosts>" or "<hosts>/half"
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
constexpr const char* kOrderEnv = "CV_LAN_BENCH_ORDER";
constexpr int kPeerTimeoutMs = 60'000;
const std::string kPrefix = "10.79.0";

// Host i of the lab, by a fixed mix of kinds; with `half_firewalled` every
// second host drops every reply instead.
LabDevice lab_device(int i, bool half_firewalled) {
  LabDevice h;
  h.octet = static_cast<std::uint8_t>(i + 1);
  if (half_firewalled && i % 2 == 1) {
    h.firewalled = true;
    return h;
  }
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
  const char* order = std::getenv(kOrderEnv);
  const bool in_step_order = order != nullptr && std::string(order) == "steps";
  const auto t0 = Clock::now();
  auto outcome = cv::lan::scan_lan(cv::lan::default_lan_seams(),
                                   in_step_order ? cv::lan::ScanOrder::kInStepOrder : cv::lan::ScanOrder::kOverlapped);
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

struct LabPlan {
  int hosts = 40;
  bool half_firewalled = false;
  std::string label() const { return std::to_string(hosts) + (half_firewalled ? " (every 2nd firewalled)" : ""); }
};

struct ToolRun {
  std::string name;
  std::vector<double> ms;
  std::size_t found = 0;
};

struct LabResult {
  LabPlan plan;
  std::size_t hosts = 0;
  int firewalled = 0;
  std::vector<ToolRun> tools;  // ours, ours in step order, nmap, arp-scan
  long long floor_steps = 0;
  long long floor_overlapped = 0;
};

// One of our scans inside the lab: its wall time and what it found, or nothing.
std::optional<std::pair<double, std::set<std::string>>> our_scan(const cv::lab::Lab& l, const char* order,
                                                                 const std::set<std::string>& expected) {
  auto ours = l.run_in_program_ns({"env", std::string(kInsideEnv) + "=" + l.program_netns(),
                                   std::string(kOrderEnv) + "=" + order, cv::lab::self_executable()},
                                  std::chrono::milliseconds(kPeerTimeoutMs));
  const std::size_t at = ours && ours->success() ? ours->out.find("BENCH ") : std::string::npos;
  if (at == std::string::npos) {
    std::fprintf(stderr, "lan-scan bench: our scan gave no result: %s\n",
                 ours ? (ours->out + ours->err).c_str() : ours.message().c_str());
    return std::nullopt;
  }
  auto parsed = cv::parse_lenient(ours->out.substr(at + 6, ours->out.find('\n', at) - at - 6));
  if (!parsed) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& a : (*parsed)["addrs"]) {
    const std::string text = a.get<std::string>();
    if (expected.count(text)) seen.insert(text);
  }
  return std::make_pair((*parsed)["ms"].get<double>(), seen);
}

std::optional<LabResult> bench_lab(const LabPlan& plan, int rounds) {
  std::vector<LabDevice> devices;
  for (int i = 0; i < plan.hosts; ++i) devices.push_back(lab_device(i, plan.half_firewalled));
  LabDevice router;
  router.name = "router";
  router.octet = kRouterOctet;
  router.pages = {{80, "Router", "lab-router", ""}};
  for (const auto& s : devices) {
    if (s.octet % 8 == 7 && !s.firewalled)
      router.ptr_records[kPrefix + "." + std::to_string(s.octet)] = "host" + std::to_string(s.octet) + ".lan";
  }
  devices.push_back(router);
  cv::lab::LabLayout layout;
  layout.prefix = kPrefix;
  layout.program_octet = kOwnOctet;
  layout.gateway_octet = kRouterOctet;
  LabResult result;
  result.plan = plan;
  std::set<std::string> expected;
  std::size_t silent_lookups = 0;  // hosts the name lookups ask that give no NetBIOS answer
  for (const auto& s : devices) {
    layout.hosts.push_back(cv::lab::probe_lab_host(s, kPrefix, kOwnOctet));
    expected.insert(kPrefix + "." + std::to_string(s.octet));
    result.firewalled += s.firewalled ? 1 : 0;
    silent_lookups += !s.upnp && s.netbios.empty() ? 1 : 0;
  }
  result.hosts = expected.size();
  auto lab = cv::lab::Lab::create(std::move(layout));
  if (!lab) {
    std::fprintf(stderr, "lan-scan bench: cannot make the lab: %s\n", lab.message().c_str());
    return std::nullopt;
  }
  const cv::lab::Lab& l = **lab;
  const auto in_lab = [&](const std::vector<std::string>& command) {
    return l.run_in_program_ns(command, std::chrono::milliseconds(kPeerTimeoutMs));
  };
  const std::vector<std::string> flush = {"ip", "neigh", "flush", "all"};

  result.tools = {{"corvantis run_lan_scan", {}, 0},
                  {"  same, steps in order", {}, 0},
                  {"nmap -sn -n", {}, 0},
                  {"arp-scan --localnet", {}, 0}};
  std::set<std::string> ours_missing;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which of our two orders goes first, so neither always finds a warm cache.
    const char* orders[2] = {"overlapped", "steps"};
    if (r % 2 == 1) std::swap(orders[0], orders[1]);
    for (const char* order : orders) {
      (void)in_lab(flush);
      auto run = our_scan(l, order, expected);
      if (!run) return std::nullopt;
      ToolRun& tool = result.tools[std::string(order) == "steps" ? 1 : 0];
      tool.ms.push_back(run->first);
      tool.found = run->second.size();
      if (std::string(order) == "overlapped") {
        ours_missing.clear();
        for (const auto& a : expected) {
          if (!run->second.count(a)) ours_missing.insert(a);
        }
      }
    }

    (void)in_lab(flush);
    auto t0 = Clock::now();
    auto nmap = in_lab({"nmap", "-sn", "-n", kPrefix + ".0/24"});
    result.tools[2].ms.push_back(wall_ms(t0));
    result.tools[2].found = nmap ? found_in(nmap->out, expected) : 0;

    (void)in_lab(flush);
    t0 = Clock::now();
    auto arpscan = in_lab({"arp-scan", "--localnet", "-I", "eth0"});
    result.tools[3].ms.push_back(wall_ms(t0));
    result.tools[3].found = arpscan ? found_in(arpscan->out, expected) : 0;
  }

  // The floor the scan's own waits set, for this lab. The sweep's slowest
  // chunk is four silent addresses; the SSDP window may overrun by one
  // receive wait (a receive begun just before its end runs out in full).
  // Then the NetBIOS reply waits of the hosts that do not answer, at most 32
  // at a time (the lab's DNS server answers every PTR query at once). The
  // web probes of the firewalled hosts are the longest: every port runs out
  // its connect limit, at most kMaxWebProbeThreads hosts at a time. In step
  // order they follow the names; overlapped, they start once the ARP table
  // is first read after the warm-up and run beside everything else.
  using namespace cv::lan;
  const long long sweep = 4 * ms(kSweepPingWait) + ms(kSweepFinalPause);
  const long long ssdp = ms(kSsdpAnswerWindow) + ms(kSsdpReceiveTimeout);
  const long long names =
      static_cast<long long>((silent_lookups + kMaxLookupThreads - 1) / kMaxLookupThreads) * ms(kNetbiosReceiveTimeout);
  const long long slowest_probe = static_cast<long long>(kWebProbePorts.size()) * ms(kPortConnectTimeout);
  const long long web = static_cast<long long>((static_cast<std::size_t>(result.firewalled) + kMaxWebProbeThreads - 1) /
                                               kMaxWebProbeThreads) *
                        slowest_probe;
  result.floor_steps = std::max(sweep, ssdp) + names + web;
  result.floor_overlapped = std::max(std::max(sweep, ssdp) + names, ms(kEarlyArpPeekDelay) + web);

  const double ours = median(result.tools[0].ms);
  std::printf("\nlan-scan bench: %zu lab hosts (%d firewalled), %d round(s), medians\n", result.hosts,
              result.firewalled, rounds);
  std::printf("%-28s %10s %8s %8s\n", "tool", "wall ms", "ratio", "found");
  for (const ToolRun& t : result.tools) {
    std::printf("%-28s %10.0f %8.2f %5zu/%zu\n", t.name.c_str(), median(t.ms), median(t.ms) / ours, t.found,
                result.hosts);
  }
  for (const auto& a : ours_missing) std::printf("not found by our scan: %s\n", a.c_str());
  std::printf("floor, steps in order: max(sweep %lld, ssdp %lld) + names %lld + web probes %lld = %lld ms\n", sweep,
              ssdp, names, web, result.floor_steps);
  std::printf("floor, overlapped: max(max(sweep, ssdp) + names, first ARP look %lld + web probes %lld) = %lld ms\n",
              static_cast<long long>(ms(kEarlyArpPeekDelay)), web, result.floor_overlapped);
  std::printf("our scan over its floor: %+.0f ms (%.2fx); steps in order over theirs: %+.0f ms (%.2fx)\n",
              ours - static_cast<double>(result.floor_overlapped), ours / static_cast<double>(result.floor_overlapped),
              median(result.tools[1].ms) - static_cast<double>(result.floor_steps),
              median(result.tools[1].ms) / static_cast<double>(result.floor_steps));
  return result;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--lab-service") return cv::lab::lab_main(argc, argv);
  if (std::getenv(kInsideEnv) != nullptr) return scan_inside();
  const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 20) : 3;
  std::vector<LabPlan> labs;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    LabPlan plan;
    plan.hosts = std::clamp(std::atoi(arg.c_str()), 1, 190);
    plan.half_firewalled = arg.find("/half") != std::string::npos;
    labs.push_back(plan);
  }
  if (labs.empty()) labs = {{40, false}, {190, false}, {40, true}, {190, true}};
  if (auto why = cv::lab::lab_unavailable_reason()) {
    std::fprintf(stderr, "lan-scan bench: no namespace lab here: %s\n", why->c_str());
    return 2;
  }
  std::vector<LabResult> results;
  for (const LabPlan& plan : labs) {
    auto r = bench_lab(plan, rounds);
    if (!r) return 1;
    results.push_back(std::move(*r));
  }
  std::printf("\nside by side (median wall ms; ratio to our scan)\n");
  std::printf("%-30s %10s %16s %16s %16s\n", "lab hosts", "ours", "steps in order", "nmap -sn -n", "arp-scan");
  for (const LabResult& r : results) {
    const double ours = median(r.tools[0].ms);
    std::printf("%-30s %10.0f",
                (std::to_string(r.hosts) + (r.plan.half_firewalled ? ", every 2nd firewalled" : "")).c_str(), ours);
    for (std::size_t t = 1; t < r.tools.size(); ++t) {
      std::printf(" %9.0f (%4.2f)", median(r.tools[t].ms), median(r.tools[t].ms) / ours);
    }
    std::printf("\n");
  }
  return 0;
}
