#include "lan/host_ping.h"

#include <optional>
#include <string>

#include "common/ipv4.h"
#include "common/text.h"
#include "diag/activity_log.h"
#include "lan/mac_vendor.h"
#include "lan/ping_output.h"
#include "lan/ping_sweep.h"
#include "lan/ssdp_messages.h"
#include "lan/wol_packet.h"
#include "platform/system_tools.h"

namespace cv::lan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLoggedDetailChars = 120;
// Raw numbers that mean "blocked" whatever the error kind: EPERM, and
// EHOSTUNREACH as BSD-derived systems number it.
constexpr int kEperm = 1;
constexpr int kBsdEhostunreach = 65;

void log_ping(std::string_view level, const std::string& message) { diag::diag_log("ping", level, message); }

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

Json ping_host(const LanSeams& seams, std::string_view addr_in) {
  const std::string addr = trim_ws(addr_in);
  if (addr.empty()) return ping_missing_address_reply();

  const auto started = Clock::now();
  PingOutputFacts facts;
  std::optional<int> exit_code;
  // A text the tool could read as an option never reaches it.
  if (!platform::is_safe_tool_host(addr)) {
    facts = read_ping_start_error("not a host address: " + addr);
  } else {
    platform::ProcessOptions options;
    options.timeout = kHostPingToolTimeout;
    auto run = seams.tools->run(ping_command(addr, kHostPingWait), options);
    if (!run) {
      facts = read_ping_start_error(run.message());
    } else {
      facts = read_ping_output(run->out, run->err);
      exit_code = static_cast<int>(run->exit_code);
    }
  }
  const double command_ms = elapsed_ms(started);

  if (exit_code && *exit_code == 0) {
    const double latency = facts.reply_latency_ms.value_or(round_latency(command_ms));
    log_ping("info", "ping " + addr + " ok via icmp (" + format_latency(latency) + "ms)");
    return ping_icmp_reply(latency, facts.stdout_head);
  }
  log_ping("info", "ping " + addr + " icmp failed (exit=" + format_exit_status(exit_code) + ", blocked=" +
                       (facts.blocked ? "true" : "false") + "): " + take_code_points(facts.detail, kLoggedDetailChars));

  bool blocked = facts.blocked;
  if (is_ip_literal(addr)) {
    for (std::uint16_t port : kPingFallbackPorts) {
      const auto before = Clock::now();
      auto stream = seams.net->tcp_connect_literal(addr, port, kPingFallbackConnectTimeout);
      const double latency = std::max(0.1, round_latency(elapsed_ms(before)));
      if (stream) {
        log_ping("info",
                 "ping " + addr + " ok via tcp:" + std::to_string(port) + " (" + format_latency(latency) + "ms)");
        return ping_tcp_reply(latency, port, false);
      }
      const platform::NetError& e = stream.error();
      if (e.kind == platform::NetErrorKind::kRefused) {
        log_ping("info",
                 "ping " + addr + " ok via tcp:" + std::to_string(port) + " rst (" + format_latency(latency) + "ms)");
        return ping_tcp_reply(latency, port, true);
      }
      if (e.kind == platform::NetErrorKind::kPermission || e.os_code == kEperm || e.os_code == kBsdEhostunreach) {
        blocked = true;
        break;
      }
    }
  }
  if (blocked) {
    log_ping("warn", "ping " + addr + " blocked by macOS Local Network (No route to host / EHOSTUNREACH)");
    return ping_blocked_reply(facts.stdout_head);
  }
  log_ping("info", "ping " + addr + " unreachable (exit=" + format_exit_status(exit_code) + ")");
  return ping_unreachable_reply(facts);
}

Json ping_host(std::string_view addr) { return ping_host(default_lan_seams(), addr); }

Json wake_on_lan(platform::Network& net, std::string_view mac) {
  const auto bytes = wol_mac_bytes(mac);
  if (!bytes) return Json{{"error", "Invalid MAC address for Wake-on-LAN"}, {"ok", false}};
  const auto packet = build_magic_packet(*bytes);
  auto failure = [](const platform::NetError& e) { return Json{{"error", e.message}, {"ok", false}}; };
  auto socket = net.open_udp();
  if (!socket) return failure(socket.error());
  platform::UdpSocket& s = **socket;
  if (auto st = s.bind({Ipv4(0), 0}); !st) return failure(st.error());
  if (auto st = s.set_broadcast(true); !st) return failure(st.error());
  const std::string_view data(reinterpret_cast<const char*>(packet.data()), packet.size());
  if (auto sent = s.send_to(data, {*parse_ipv4(kWolBroadcastHost), kWolPort}); !sent) return failure(sent.error());
  return Json{{"mac", normalize_mac(mac)}, {"ok", true}};
}

Json wake_on_lan(std::string_view mac) { return wake_on_lan(*default_lan_seams().net, mac); }

}  // namespace cv::lan
