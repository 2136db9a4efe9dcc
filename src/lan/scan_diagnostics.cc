#include "lan/scan_diagnostics.h"

namespace cv::lan {

Json scan_diagnostics_json(const ScanDiagnostics& d) {
  Json j = Json::object();
  j["ts_ms"] = d.ts_ms;
  j["lan_ip"] = d.lan_ip;
  j["gateway"] = d.gateway;
  j["arp_exit_code"] = d.arp_exit_code ? Json(*d.arp_exit_code) : Json(nullptr);
  j["arp_raw_lines"] = d.arp_raw_lines;
  j["arp_parsed_count"] = d.arp_parsed_count;
  j["arp_sample_lines"] = d.arp_sample_lines;
  j["arp_stderr"] = d.arp_stderr;
  j["warmup_reachable_count"] = d.warmup_reachable_count;
  j["warmup_eperm_count"] = d.warmup_eperm_count;
  j["warmup_ehostunreach_count"] = d.warmup_ehostunreach_count;
  j["mdns_count"] = d.mdns_count;
  j["serial_count"] = d.serial_count;
  j["total_hosts"] = d.total_hosts;
  j["local_network_blocked"] = d.local_network_blocked;
  return j;
}

bool scan_looks_blocked(std::uint64_t arp_parsed, std::uint64_t responders, std::uint64_t eperm,
                        std::uint64_t ehostunreach) {
  return arp_parsed == 0 && responders < 2 && (eperm > 0 || ehostunreach >= 2);
}

std::string scan_summary_line(const ScanDiagnostics& d) {
  return "scan ip=" + d.lan_ip + " gw=" + d.gateway + " arp_raw=" + std::to_string(d.arp_raw_lines) +
         " arp_parsed=" + std::to_string(d.arp_parsed_count) + " tcp_hits=" + std::to_string(d.warmup_reachable_count) +
         " eperm=" + std::to_string(d.warmup_eperm_count) +
         " ehostunreach=" + std::to_string(d.warmup_ehostunreach_count) +
         " mdns=0 mdns_resolved=0 serial=" + std::to_string(d.serial_count) + " total=" + std::to_string(d.total_hosts);
}

}  // namespace cv::lan
