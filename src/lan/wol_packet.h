// The Wake-on-LAN magic packet. Pure; wake_on_lan (host_ping.h) sends it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cv::lan {

inline constexpr std::size_t kMagicPacketSize = 102;
inline constexpr std::uint16_t kWolPort = 9;
inline constexpr std::string_view kWolBroadcastHost = "255.255.255.255";

using MacBytes = std::array<std::uint8_t, 6>;

// The six bytes of a MAC text in any notation: only its ASCII hex digits are
// read, separators and everything else dropped. Nothing unless exactly 12.
std::optional<MacBytes> wol_mac_bytes(std::string_view mac_text);

// Six 0xFF bytes, then the MAC sixteen times.
std::array<std::uint8_t, kMagicPacketSize> build_magic_packet(const MacBytes& mac);

}  // namespace cv::lan
