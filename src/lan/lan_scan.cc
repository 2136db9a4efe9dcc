#include "lan/lan_scan.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "diag/activity_log.h"
#include "diag/diag_state.h"
#include "diag/redact.h"
#include "lan/arp_table.h"
#include "lan/device_lists.h"
#include "lan/name_lookup.h"
#include "lan/network_info.h"
#include "lan/ping_sweep.h"
#include "lan/scan_merge.h"
#include "lan/ssdp_discovery.h"
#include "lan/web_probe.h"
#include "lan/worker_threads.h"

namespace cv::lan {
namespace {

// What a discovery thread hands back: its data, or why its own threads
// could not be made.
template <typename T>
struct Outcome {
  T value{};
  std::string error;
};

template <typename T>
Outcome<T> outcome_of(Result<T> r) {
  if (!r) return {T{}, r.message()};
  return {std::move(r).value(), {}};
}

template <typename T>
Result<BackgroundJob<T>> start_job(std::function<T()> job) {
  return BackgroundJob<T>::start(std::move(job));
}

Error scan_failed(const std::string& why) {
  diag::diag_log(diag::kCategoryLan, diag::kLevelError, "scan failed: " + why);
  return make_error(why);
}

}  // namespace

Result<LanScanOutcome> scan_lan(const LanSeams& seams) {
  platform::Network& net = *seams.net;
  platform::ProcessRunner& tools = *seams.tools;

  const NetworkInfo info = network_info(seams);
  const std::vector<PrivateInterface> interfaces = list_private_interfaces(info, seams);

  // Each job owns what it reads; the seams outlive the scan.
  auto ssdp = start_job<Outcome<UpnpByHost>>([&net] { return outcome_of(ssdp_discover(net)); });
  if (!ssdp) return scan_failed(ssdp.message());
  auto usb = start_job<std::vector<LanDevice>>([&tools] { return list_usb_devices(tools); });
  if (!usb) return scan_failed(usb.message());
  auto bluetooth = start_job<std::vector<LanDevice>>([&tools] { return list_bluetooth_devices(tools); });
  if (!bluetooth) return scan_failed(bluetooth.message());
  auto tailscale = start_job<std::vector<LanDevice>>([&tools] { return list_tailscale_peers(tools); });
  if (!tailscale) return scan_failed(tailscale.message());

  PingSweepResult sweep;
  if (!info.lan_ip.empty()) {
    auto swept = ping_sweep(info.lan_ip, info.gateway, seams);
    if (!swept) return scan_failed(swept.message());
    sweep = std::move(*swept);
  }
  for (const auto& iface : interfaces) {
    // Only to make that network's hosts appear in the ARP cache.
    if (iface.ip == info.lan_ip) continue;
    if (auto primed = ping_sweep(iface.ip, "", seams); !primed) return scan_failed(primed.message());
  }

  ArpReading arp = read_arp_table(seams);
  std::vector<LanDevice> devices = filter_arp_by_site(std::move(arp.records), interfaces);
  const std::uint64_t arp_parsed = devices.size();
  TakenAddresses taken;
  for (const auto& d : devices) taken.insert(d.addr);
  add_ping_responders(devices, taken, sweep.responders, info.gateway, interfaces);

  Outcome<UpnpByHost> upnp = ssdp->join();
  if (!upnp.error.empty()) return scan_failed(upnp.error);
  merge_ssdp(devices, upnp.value);

  const std::vector<std::string> unnamed = addresses_to_name(devices);
  if (!unnamed.empty()) {
    const std::string server = info.gateway;
    auto ptr = start_job<Outcome<NamesByHost>>(
        [&net, hosts = unnamed, server] { return outcome_of(reverse_dns_parallel(net, hosts, server)); });
    if (!ptr) return scan_failed(ptr.message());
    auto netbios = start_job<Outcome<NamesByHost>>(
        [&net, hosts = unnamed] { return outcome_of(netbios_names_parallel(net, hosts)); });
    if (!netbios) return scan_failed(netbios.message());
    Outcome<NamesByHost> nb = netbios->join();
    Outcome<NamesByHost> dns = ptr->join();
    if (!nb.error.empty()) return scan_failed(nb.error);
    if (!dns.error.empty()) return scan_failed(dns.error);
    merge_looked_up_names(devices, nb.value, dns.value);
  }

  const std::vector<WebProbeInput> targets = web_probe_targets(devices);
  auto probes = run_bounded<WebProbe>(targets.size(), kMaxWebProbeThreads,
                                      [&](std::size_t i) { return probe_web_ui(net, targets[i]); });
  if (!probes) return scan_failed(probes.message());
  merge_web_probes(devices, *probes);

  remove_mac_duplicates(devices);
  final_pass(devices, info.gateway);

  std::vector<LanDevice> usb_list = usb->join();
  std::vector<LanDevice> bluetooth_list = bluetooth->join();
  std::vector<LanDevice> tailscale_list = tailscale->join();
  ScanDiagnostics diag;
  diag.serial_count = usb_list.size();
  append_device_lists(devices, taken, std::move(tailscale_list), std::move(usb_list), std::move(bluetooth_list));

  diag.lan_ip = info.lan_ip;
  diag.gateway = info.gateway;
  diag.arp_exit_code = arp.exit_code;
  diag.arp_raw_lines = arp.raw_lines;
  diag.arp_parsed_count = arp_parsed;
  diag.arp_sample_lines = arp.sample_lines;
  diag.arp_stderr = diag::redact_secrets(arp.error_text);
  diag.warmup_reachable_count = sweep.responders.size();
  diag.warmup_eperm_count = sweep.eperm;
  diag.warmup_ehostunreach_count = sweep.ehostunreach;
  diag.total_hosts = devices.size();
  const bool blocked = scan_looks_blocked(arp_parsed, diag.warmup_reachable_count, sweep.eperm, sweep.ehostunreach);
  diag.local_network_blocked = blocked && diag.total_hosts < 2;

  diag::diag_log(diag::kCategoryLan, diag.local_network_blocked ? diag::kLevelWarn : diag::kLevelInfo,
                 scan_summary_line(diag));
  diag.ts_ms = diag::now_ms();
  Json stored = scan_diagnostics_json(diag);
  {
    auto state = diag::lock_diag_state();
    state->last_scan = std::move(stored);
  }
  return LanScanOutcome{std::move(devices), std::move(diag)};
}

Result<std::vector<LanDevice>> run_lan_scan() {
  auto outcome = scan_lan(default_lan_seams());
  if (!outcome) return outcome.error();
  return std::move(outcome->devices);
}

}  // namespace cv::lan
