#include "lan/wol_packet.h"

#include <string>

namespace cv::lan {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::size_t kMacDigits = 12;
constexpr std::size_t kSyncBytes = 6;
constexpr std::size_t kMacRepeats = 16;

}  // namespace

std::optional<MacBytes> wol_mac_bytes(std::string_view mac_text) {
  std::string digits;
  for (char c : mac_text) {
    if (hex_value(c) >= 0) {
      if (digits.size() == kMacDigits) return std::nullopt;
      digits.push_back(c);
    }
  }
  if (digits.size() != kMacDigits) return std::nullopt;
  MacBytes mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    mac[i] = static_cast<std::uint8_t>(hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]));
  }
  return mac;
}

std::array<std::uint8_t, kMagicPacketSize> build_magic_packet(const MacBytes& mac) {
  std::array<std::uint8_t, kMagicPacketSize> packet{};
  for (std::size_t i = 0; i < kSyncBytes; ++i) packet[i] = 0xFF;
  for (std::size_t r = 0; r < kMacRepeats; ++r) {
    for (std::size_t i = 0; i < mac.size(); ++i) packet[kSyncBytes + r * mac.size() + i] = mac[i];
  }
  return packet;
}

}  // namespace cv::lan
