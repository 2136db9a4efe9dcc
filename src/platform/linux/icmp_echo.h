// One ICMP echo request from inside the process. Internal to the platform layer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/ipv4.h"
#include "platform/socket.h"

namespace cv::platform::detail {

struct EchoReply {
  std::chrono::microseconds rtt{0};
  int ttl = 0;  // 0 when the socket kind does not report it
};

// Sends one echo request to `target` and waits at most `wait` for its reply.
// Uses the kernel's datagram ping socket (allowed by net.ipv4.ping_group_range),
// else a raw socket (needs CAP_NET_RAW). nullopt when no reply came in
// time; an error when no socket could be made or the send failed.
NetResult<std::optional<EchoReply>> icmp_echo(Ipv4 target, std::chrono::milliseconds wait);

// The same over ICMPv6 for an IPv6 address (16 bytes, network order); the
// hop limit is not reported (ttl 0).
NetResult<std::optional<EchoReply>> icmp_echo6(const std::array<std::uint8_t, 16>& target,
                                               std::chrono::milliseconds wait);

}  // namespace cv::platform::detail
