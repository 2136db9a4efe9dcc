// The ping sweep of one private /24: finds the hosts that answer a ping,
// primes the system's ARP table for the whole network, and counts the
// socket errors of a system that blocks local-network traffic.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ipv4.h"
#include "common/result.h"
#include "lan/lan_seams.h"

namespace cv::lan {

struct PingSweepResult {
  std::vector<Ipv4> responders;  // ascending last octet; then the gateway if TCP reached it
  unsigned eperm = 0;
  unsigned ehostunreach = 0;
};

inline constexpr std::array<std::uint8_t, 3> kWarmupProbeOctets = {2, 3, 4};
inline constexpr std::uint16_t kWarmupProbePort = 80;
inline constexpr std::chrono::milliseconds kWarmupProbeTimeout{45};
inline constexpr std::array<std::uint16_t, 4> kGatewayFallbackPorts = {80, 443, 53, 22};
inline constexpr std::chrono::milliseconds kGatewayFallbackTimeout{60};
inline constexpr std::uint16_t kWarmupDatagramPort = 9;  // discard
inline constexpr std::size_t kMaxPingThreads = 64;
inline constexpr std::chrono::milliseconds kSweepFinalPause{25};
inline constexpr std::chrono::milliseconds kSweepPingWait{200};
// The ping tool has no limit of its own; a hung one is ended after this.
inline constexpr std::chrono::milliseconds kPingToolTimeout{5000};

// "ping -n 1 -w <wait ms> <address>"; empty (nothing to run) for an address
// that fails is_safe_tool_host, so no text can reach the tool as an option.
std::vector<std::string> ping_command(std::string_view address, std::chrono::milliseconds wait);

// The candidates a.b.c.1 .. a.b.c.254 without `own`.
std::vector<Ipv4> sweep_candidates(Ipv4 own);
// Consecutive chunks of ceil(n / 64) (at least 1).
std::vector<std::vector<Ipv4>> sweep_chunks(const std::vector<Ipv4>& candidates);

// The hosts of `addresses` that answered one ping, in the given order.
std::vector<Ipv4> ping_alive(const std::vector<Ipv4>& addresses, const LanSeams& seams = default_lan_seams());

// Blocks for the whole sweep; nothing is sent for an own address that is
// not a private IPv4 address. An error ("failed to spawn thread: ...") only
// when not one ping thread could be made; the warm-up datagrams have been
// sent by then. `warmed_up`, when given, is called on the sweep's thread
// once the warm-up datagrams are out (the neighbours are being resolved)
// and before the first ping; not at all when nothing is sent.
Result<PingSweepResult> ping_sweep(std::string_view own_ip, std::string_view gateway,
                                   const LanSeams& seams = default_lan_seams(),
                                   const std::function<void()>& warmed_up = {});

}  // namespace cv::lan
