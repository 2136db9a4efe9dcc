// DNS reverse (PTR) query and reply. Pure; the lookups that send them are in
// name_lookup.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/ipv4.h"

namespace cv::lan {

inline constexpr std::uint16_t kDnsPort = 53;
inline constexpr std::uint16_t kDnsQueryId = 0x4356;
// Compression pointers followed in a row at most; a longer chain reads as
// the empty name.
inline constexpr int kDnsMaxPointerDepth = 10;

// Query for "d.c.b.a.in-addr.arpa", type PTR, class IN, recursion desired.
std::string build_ptr_query(Ipv4 host);

// The name at `offset` of `message` as dotted text, and the offset just past
// its bytes there. Never reads outside the message; loops end by the depth
// limit. `depth` is 0 for the first call.
std::pair<std::string, std::size_t> read_dns_name(std::string_view message, std::size_t offset, int depth = 0);

// A PTR target made presentable: trailing dots, then trailing ".local",
// ".lan" and ".home" (each repeatedly, in that order) removed, trimmed.
std::string clean_ptr_name(std::string_view name);

// The host name from a reply to build_ptr_query: the first PTR answer that
// is not empty and not itself an IPv4 address. Nothing for a reply with a
// foreign id, a truncated or malformed reply, or no such answer. The sender
// is checked by the caller.
std::optional<std::string> parse_ptr_reply(std::string_view reply);

}  // namespace cv::lan
