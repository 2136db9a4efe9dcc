#include "lan/lan_scan.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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

// The web probes of one scan, by host address. A probe depends on nothing
// but its host, so it may start as soon as the host is known to be a
// target; the results are taken in target order where the probe step
// merges them. Thread-safe.
class WebProbes {
 public:
  WebProbes(platform::Network& net, std::size_t max_threads) : net_(net), pool_(max_threads) {}

  // Starts the probe of each input's host unless one was started already.
  void start(const std::vector<WebProbeInput>& inputs) {
    for (const WebProbeInput& input : inputs) {
      {
        std::lock_guard lock(mu_);
        if (!started_.insert(input.host).second) continue;
      }
      pool_.submit([this, input] {
        WebProbe probe = probe_web_ui(net_, input);
        std::lock_guard lock(mu_);
        done_[input.host] = std::move(probe);
      });
    }
  }

  // Waits for every probe; then one result per target, in target order,
  // carrying the target's key.
  Result<std::vector<WebProbe>> results_for(const std::vector<WebProbeInput>& targets) {
    if (Status finished = pool_.finish(); !finished) return finished.error();
    std::vector<WebProbe> out;
    out.reserve(targets.size());
    std::lock_guard lock(mu_);
    for (const WebProbeInput& target : targets) {
      WebProbe probe = done_[target.host];
      probe.key = target.key;
      out.push_back(std::move(probe));
    }
    return out;
  }

 private:
  platform::Network& net_;
  std::mutex mu_;
  std::unordered_set<std::string> started_;
  std::unordered_map<std::string, WebProbe> done_;
  JobPool pool_;  // last: its jobs use the members above until it is gone
};

// Opens once every sweep has sent its warm-up datagrams (or ended), or when
// the scan gives up early.
class WarmupGate {
 public:
  explicit WarmupGate(std::size_t sweeps) : left_(sweeps) {}

  void arrive() {
    std::lock_guard lock(mu_);
    if (left_ > 0 && --left_ == 0) opened_.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mu_);
    abandoned_ = true;
    opened_.notify_all();
  }
  // False when abandoned.
  bool wait() {
    std::unique_lock lock(mu_);
    opened_.wait(lock, [&] { return left_ == 0 || abandoned_; });
    return !abandoned_;
  }

 private:
  std::mutex mu_;
  std::condition_variable opened_;
  std::size_t left_;
  bool abandoned_ = false;
};

// One sweep's arrival at the gate, whether it sent its datagrams or returned
// without sending any.
class GateTicket {
 public:
  explicit GateTicket(WarmupGate& gate) : gate_(gate) {}
  void operator()() {
    if (!used_.exchange(true)) gate_.arrive();
  }

 private:
  WarmupGate& gate_;
  std::atomic<bool> used_{false};
};

}  // namespace

Result<LanScanOutcome> scan_lan(const LanSeams& seams, ScanOrder order) {
  platform::Network& net = *seams.net;
  platform::ProcessRunner& tools = *seams.tools;
  const bool overlapped = order == ScanOrder::kOverlapped;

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

  WebProbes probes(net, kMaxWebProbeThreads);

  // The other interfaces' sweeps only make their hosts appear in the ARP
  // cache; their results are dropped.
  std::vector<std::string> other_sweeps;
  for (const auto& iface : interfaces) {
    if (iface.ip != info.lan_ip) other_sweeps.push_back(iface.ip);
  }
  WarmupGate gate(other_sweeps.size() + 1);
  std::vector<std::unique_ptr<GateTicket>> tickets;
  for (std::size_t i = 0; i <= other_sweeps.size(); ++i) tickets.push_back(std::make_unique<GateTicket>(gate));

  std::optional<BackgroundJob<bool>> early_probes;
  struct AbandonGate {
    WarmupGate& gate;
    ~AbandonGate() { gate.abandon(); }
  } abandon_on_return{gate};
  if (overlapped) {
    auto job = start_job<bool>([&] {
      if (!gate.wait()) return false;
      std::this_thread::sleep_for(kEarlyArpPeekDelay);
      ArpReading early = read_arp_table(seams);
      probes.start(web_probe_targets(filter_arp_by_site(std::move(early.records), interfaces)));
      return true;
    });
    if (!job) return scan_failed(job.message());
    early_probes.emplace(std::move(*job));
  }

  std::vector<BackgroundJob<Outcome<bool>>> side_sweeps;
  auto sweep_other = [&](std::size_t i) -> Outcome<bool> {
    GateTicket& ticket = *tickets[i + 1];
    auto primed = ping_sweep(other_sweeps[i], "", seams, [&ticket] { ticket(); });
    ticket();
    return primed ? Outcome<bool>{true, {}} : Outcome<bool>{false, primed.message()};
  };
  if (overlapped) {
    for (std::size_t i = 0; i < other_sweeps.size(); ++i) {
      auto job = start_job<Outcome<bool>>([&sweep_other, i] { return sweep_other(i); });
      if (!job) return scan_failed(job.message());
      side_sweeps.push_back(std::move(*job));
    }
  }

  PingSweepResult sweep;
  if (!info.lan_ip.empty()) {
    GateTicket& ticket = *tickets[0];
    auto swept = ping_sweep(info.lan_ip, info.gateway, seams, [&ticket] { ticket(); });
    if (!swept) return scan_failed(swept.message());
    sweep = std::move(*swept);
  }
  (*tickets[0])();
  if (overlapped) {
    for (auto& job : side_sweeps) {
      Outcome<bool> primed = job.join();
      if (!primed.error.empty()) return scan_failed(primed.error);
    }
    (void)early_probes->join();
  } else {
    for (std::size_t i = 0; i < other_sweeps.size(); ++i) {
      if (Outcome<bool> primed = sweep_other(i); !primed.error.empty()) return scan_failed(primed.error);
    }
  }

  ArpReading arp = read_arp_table(seams);
  std::vector<LanDevice> devices = filter_arp_by_site(std::move(arp.records), interfaces);
  const std::uint64_t arp_parsed = devices.size();
  TakenAddresses taken;
  for (const auto& d : devices) taken.insert(d.addr);
  add_ping_responders(devices, taken, sweep.responders, info.gateway, interfaces);

  // From here on no record is added or moved before the probe step: the
  // targets and their positions are final.
  const std::vector<WebProbeInput> targets = web_probe_targets(devices);
  if (overlapped) probes.start(targets);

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

  if (!overlapped) probes.start(targets);
  auto probed = probes.results_for(targets);
  if (!probed) return scan_failed(probed.message());
  merge_web_probes(devices, *probed);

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
