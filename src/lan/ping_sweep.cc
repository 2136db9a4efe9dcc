#include "lan/ping_sweep.h"

#include <algorithm>
#include <thread>

#include "common/text.h"
#include "lan/network_info.h"
#include "lan/worker_threads.h"
#include "platform/system_tools.h"

namespace cv::lan {

namespace {

constexpr int kEperm = 1;
constexpr int kEacces = 13;
// ENETUNREACH and EHOSTUNREACH as BSD-derived systems (51, 65) and Linux
// (101, 113) number them.
constexpr int kUnreachableCodes[] = {51, 65, 101, 113};

Ipv4 with_last_octet(Ipv4 ip, std::uint8_t last) { return Ipv4(ip.octet(0), ip.octet(1), ip.octet(2), last); }

void send_warmup_datagrams(platform::Network& net, const std::vector<Ipv4>& candidates) {
  auto socket = net.open_udp();
  if (!socket) return;
  if (!(*socket)->bind(platform::SocketAddress{Ipv4(0), 0})) return;
  // One byte to the discard port makes the system resolve every neighbour.
  const std::string datagram(1, '\0');
  for (Ipv4 ip : candidates) {
    (void)(*socket)->send_to(datagram, platform::SocketAddress{ip, kWarmupDatagramPort});
  }
}

void count_blocked_probes(platform::Network& net, Ipv4 own, PingSweepResult& result) {
  for (std::uint8_t t : kWarmupProbeOctets) {
    if (t == own.octet(3)) continue;
    auto conn =
        net.tcp_connect(platform::SocketAddress{with_last_octet(own, t), kWarmupProbePort}, kWarmupProbeTimeout);
    if (conn) continue;
    const platform::NetError& e = conn.error();
    if (e.kind == platform::NetErrorKind::kPermission || e.os_code == kEperm || e.os_code == kEacces) {
      ++result.eperm;
    }
    if (std::find(std::begin(kUnreachableCodes), std::end(kUnreachableCodes), e.os_code) !=
        std::end(kUnreachableCodes)) {
      ++result.ehostunreach;
    }
  }
}

bool gateway_answers_tcp(platform::Network& net, Ipv4 gateway) {
  for (std::uint16_t port : kGatewayFallbackPorts) {
    if (net.tcp_connect(platform::SocketAddress{gateway, port}, kGatewayFallbackTimeout)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ping_command(std::string_view address, std::chrono::milliseconds wait) {
  if (!platform::is_safe_tool_host(address)) return {};
  return {"ping", "-n", "1", "-w", std::to_string(wait.count()), std::string(address)};
}

std::vector<Ipv4> sweep_candidates(Ipv4 own) {
  std::vector<Ipv4> candidates;
  for (unsigned last = 1; last <= 254; ++last) {
    if (last == own.octet(3)) continue;
    candidates.push_back(with_last_octet(own, static_cast<std::uint8_t>(last)));
  }
  return candidates;
}

std::vector<std::vector<Ipv4>> sweep_chunks(const std::vector<Ipv4>& candidates) {
  const std::size_t k = std::max<std::size_t>(1, (candidates.size() + kMaxPingThreads - 1) / kMaxPingThreads);
  std::vector<std::vector<Ipv4>> chunks;
  for (std::size_t i = 0; i < candidates.size(); i += k) {
    const std::size_t end = std::min(candidates.size(), i + k);
    chunks.emplace_back(candidates.begin() + static_cast<std::ptrdiff_t>(i),
                        candidates.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return chunks;
}

std::vector<Ipv4> ping_alive(const std::vector<Ipv4>& addresses, const LanSeams& seams) {
  std::vector<Ipv4> alive;
  platform::ProcessOptions options;
  options.capture = false;
  options.timeout = kPingToolTimeout;
  for (Ipv4 ip : addresses) {
    Result<platform::ProcessOutput> run = seams.tools->run(ping_command(ip.to_string(), kSweepPingWait), options);
    if (run.ok() && run->success()) alive.push_back(ip);
  }
  return alive;
}

Result<PingSweepResult> ping_sweep(std::string_view own_ip, std::string_view gateway, const LanSeams& seams,
                                   const std::function<void()>& warmed_up) {
  PingSweepResult result;
  const std::optional<Ipv4> own = parse_ipv4(trim_ws(own_ip));
  if (!own || !is_private_ipv4(*own)) return result;

  const std::vector<Ipv4> candidates = sweep_candidates(*own);
  send_warmup_datagrams(*seams.net, candidates);
  if (warmed_up) warmed_up();

  // At most kMaxPingThreads chunks, so normally one thread each; fewer
  // threads, when the system gives no more, only make the sweep slower.
  const std::vector<std::vector<Ipv4>> chunks = sweep_chunks(candidates);
  auto found = run_bounded<std::vector<Ipv4>>(chunks.size(), kMaxPingThreads,
                                              [&](std::size_t i) { return ping_alive(chunks[i], seams); });
  if (!found) return found.error();
  for (const std::vector<Ipv4>& alive : *found) {
    result.responders.insert(result.responders.end(), alive.begin(), alive.end());
  }

  const std::string g = trim_ws(gateway);
  const bool only_gateway =
      std::all_of(result.responders.begin(), result.responders.end(), [&](Ipv4 ip) { return ip.to_string() == g; });
  if (result.responders.empty() || only_gateway) count_blocked_probes(*seams.net, *own, result);

  if (const std::optional<Ipv4> gw = parse_ipv4(g)) {
    if (std::find(result.responders.begin(), result.responders.end(), *gw) == result.responders.end() &&
        gateway_answers_tcp(*seams.net, *gw)) {
      result.responders.push_back(*gw);
    }
  }

  std::this_thread::sleep_for(kSweepFinalPause);
  return result;
}

}  // namespace cv::lan
