// One full scan of the computer's local network.
//
// Sources, in order: network facts, four discovery threads (SSDP, USB,
// Bluetooth, Tailscale) running alongside the ping sweeps and the ARP read,
// then NetBIOS and reverse-DNS names, the web-console probe, duplicates by
// MAC, the final classification and the device lists. The scan writes one
// "lan" line to the activity log and replaces the last scan record in the
// diagnostics state. Every thread it starts has ended before it returns.
//
// The slow parts overlap where nothing depends on their order: the other
// interfaces' sweeps run beside the main one (all end before the ARP
// read), and a host's web probe starts as soon as the host is known to be
// a probe target (a probe depends on its address alone, and no later step
// adds, drops or moves a record before the probes are merged). Hosts the
// ARP table lists right after the warm-up datagrams are probed then; the
// rest once the ARP read and the ping responders have fixed the list. The
// results are merged where the probe step merges them, so the records and
// the record of the scan are those of the steps run one after another.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "common/result.h"
#include "lan/lan_device.h"
#include "lan/lan_seams.h"
#include "lan/scan_diagnostics.h"

namespace cv::lan {

// Web probes run one thread per target host, at most this many at once: two
// full /24 networks (2 x 254 hosts) fit, so a silent host never waits for
// another one's time-outs unless the computer sweeps three networks or more.
inline constexpr std::size_t kMaxWebProbeThreads = 512;

// After the warm-up datagrams, the time given to the neighbours' ARP
// answers before the table is first read for early web probes.
inline constexpr std::chrono::milliseconds kEarlyArpPeekDelay{50};

enum class ScanOrder {
  kOverlapped,   // as above: what every caller uses
  kInStepOrder,  // each step waits for the one before: the reference the overlap must equal
};

// What one scan found, and its record.
struct LanScanOutcome {
  std::vector<LanDevice> devices;
  ScanDiagnostics diagnostics;
};

// Blocks for the whole scan. An error only when a thread could not be made
// (the text begins "failed to spawn thread"); then nothing is stored and an
// "error" line is logged.
Result<LanScanOutcome> scan_lan(const LanSeams& seams, ScanOrder order = ScanOrder::kOverlapped);

// scan_lan(default_lan_seams()) without the record.
Result<std::vector<LanDevice>> run_lan_scan();

}  // namespace cv::lan
