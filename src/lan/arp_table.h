// The ARP table: the scan's main source of hosts with their MAC addresses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan/lan_device.h"
#include "lan/lan_seams.h"

namespace cv::lan {

// The tool's command line; its output is read by parse_arp_line.
inline const std::vector<std::string> kArpCommand = {"arp", "-a"};
// The tool has no limit of its own; a hung one is ended after this.
inline constexpr std::chrono::milliseconds kArpToolTimeout{15000};
inline constexpr std::size_t kArpSampleLines = 5;

// What one run of the tool gave the scan.
struct ArpReading {
  std::vector<LanDevice> records;         // one per accepted host, in output order
  std::optional<std::int32_t> exit_code;  // absent when the tool failed to start
  std::uint64_t raw_lines = 0;
  std::vector<std::string> sample_lines;  // first five lines, trimmed
  std::string error_text;                 // trimmed standard error, or why the tool did not start
};

struct ArpLine {
  std::string ip;
  std::string mac;   // normalize_mac() form, possibly empty
  std::string name;  // possibly empty
  bool operator==(const ArpLine&) const = default;
};

// One output line of either layout: "name (ip) at mac ..." (BSD) or
// "ip mac type" (Windows). nullopt for every other line.
std::optional<ArpLine> parse_arp_line(std::string_view line);

// Parses a whole run's output (already decoded) into a reading; pure.
ArpReading parse_arp_output(std::string_view out, std::string_view err, std::optional<std::int32_t> exit_code);

// Runs the tool once and waits for it (bounded by kArpToolTimeout).
ArpReading read_arp_table(const LanSeams& seams = default_lan_seams());

}  // namespace cv::lan
