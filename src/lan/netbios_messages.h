// NetBIOS node-status (NBSTAT) query and reply. Pure; the lookups that send
// them are in name_lookup.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::lan {

inline constexpr std::uint16_t kNetbiosPort = 137;
inline constexpr std::uint16_t kNetbiosTransactionId = 0xABCD;
inline constexpr std::size_t kNetbiosQuerySize = 50;
// Entries read from one reply at most, whatever its count byte says.
inline constexpr std::size_t kNetbiosMaxEntries = 32;

// The 50-byte node-status query for the wildcard name "*".
std::array<std::uint8_t, kNetbiosQuerySize> build_node_status_query();

// The host's name from a node-status reply: the first unique name with the
// workstation (0x00) or file-server (0x20) suffix, else the first other
// unique name; group names and names starting "__" never count. Nothing for
// a reply with a foreign transaction id, too short, or without such a name.
// The sender is checked by the caller.
std::optional<std::string> parse_node_status_reply(std::string_view reply);

}  // namespace cv::lan
