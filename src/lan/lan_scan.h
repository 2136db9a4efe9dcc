// One full scan of the computer's local network.
//
// Sources, in order: network facts, four discovery threads (SSDP, USB,
// Bluetooth, Tailscale) running alongside the ping sweep and the ARP read,
// then NetBIOS and reverse-DNS names, the web-console probe on a bounded
// pool, duplicates by MAC, the final classification and the device lists.
// The scan writes one "lan" line to the activity log and replaces the last
// scan record in the diagnostics state. Every thread it starts has ended
// before it returns.
#pragma once

#include <cstddef>
#include <vector>

#include "common/result.h"
#include "lan/lan_device.h"
#include "lan/lan_seams.h"
#include "lan/scan_diagnostics.h"

namespace cv::lan {

// Web probes run at most this many hosts at once; the others wait for a
// free thread, so a large network costs time, not threads.
inline constexpr std::size_t kMaxWebProbeThreads = 64;

// What one scan found, and its record.
struct LanScanOutcome {
  std::vector<LanDevice> devices;
  ScanDiagnostics diagnostics;
};

// Blocks for the whole scan. An error only when a thread could not be made
// (the text begins "failed to spawn thread"); then nothing is stored and an
// "error" line is logged.
Result<LanScanOutcome> scan_lan(const LanSeams& seams);

// scan_lan(default_lan_seams()) without the record.
Result<std::vector<LanDevice>> run_lan_scan();

}  // namespace cv::lan
