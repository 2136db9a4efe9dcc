// The record of the last LAN scan, its summary line and the blocked test.
// Pure; run_lan_scan (lan_scan.h) fills and stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace cv::lan {

struct ScanDiagnostics {
  std::uint64_t ts_ms = 0;
  std::string lan_ip;
  std::string gateway;
  std::optional<std::int32_t> arp_exit_code;  // absent when the tool did not start
  std::uint64_t arp_raw_lines = 0;
  std::uint64_t arp_parsed_count = 0;
  std::vector<std::string> arp_sample_lines;
  std::string arp_stderr;  // already redacted
  std::uint64_t warmup_reachable_count = 0;
  std::uint64_t warmup_eperm_count = 0;
  std::uint64_t warmup_ehostunreach_count = 0;
  std::uint64_t mdns_count = 0;  // the scan has no mDNS step
  std::uint64_t serial_count = 0;
  std::uint64_t total_hosts = 0;
  bool local_network_blocked = false;

  bool operator==(const ScanDiagnostics&) const = default;
};

// The report's form: a generic object, arp_exit_code null when absent.
Json scan_diagnostics_json(const ScanDiagnostics& d);

// Signs that the system keeps this program off the local network: no ARP
// host, fewer than two responders, and a refused or unroutable probe.
bool scan_looks_blocked(std::uint64_t arp_parsed, std::uint64_t responders, std::uint64_t eperm,
                        std::uint64_t ehostunreach);

// "scan ip=... gw=... arp_raw=... ... total=..." as the activity log shows it.
std::string scan_summary_line(const ScanDiagnostics& d);

}  // namespace cv::lan
