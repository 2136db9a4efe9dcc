// One ICMP echo request from inside the process. Internal to the platform layer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ipv4.h"
#include "platform/socket.h"

namespace cv::platform::detail {

struct EchoReply {
  std::chrono::microseconds rtt{0};
  int ttl = 0;  // 0 when the socket kind does not report it
};

// The error text when neither socket kind may be opened. It avoids the
// words of a refused send ("not permitted", "permission denied"), which
// read as a network that blocks this program.
inline constexpr std::string_view kNoIcmpSocketRight =
    "No right to open an ICMP socket (needs CAP_NET_RAW or a group in net.ipv4.ping_group_range)";

// Sends one echo request to `target` and waits at most `wait` for its reply.
// Uses the kernel's datagram ping socket (allowed by net.ipv4.ping_group_range),
// else a raw socket (needs CAP_NET_RAW). nullopt when no reply came in
// time; an error when no socket could be made (kNoIcmpSocketRight when
// neither kind was allowed) or the send failed.
NetResult<std::optional<EchoReply>> icmp_echo(Ipv4 target, std::chrono::milliseconds wait);

// True for the error of a program without the right to open an ICMP socket.
bool lacks_icmp_socket_right(const NetError& e);

// The same over ICMPv6 for an IPv6 address (16 bytes, network order); the
// hop limit is not reported (ttl 0).
NetResult<std::optional<EchoReply>> icmp_echo6(const std::array<std::uint8_t, 16>& target,
                                               std::chrono::milliseconds wait);

}  // namespace cv::platform::detail
