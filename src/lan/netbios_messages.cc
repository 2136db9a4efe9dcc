#include "lan/netbios_messages.h"

#include "common/text.h"

namespace cv::lan {
namespace {

// Fixed layout of a node-status reply whose name is the 34 bytes we sent.
constexpr std::size_t kCountOffset = 56;
constexpr std::size_t kEntriesOffset = 57;
constexpr std::size_t kEntrySize = 18;
constexpr std::size_t kNameBytes = 15;
constexpr std::uint8_t kGroupFlag = 0x80;
constexpr std::uint8_t kSuffixWorkstation = 0x00;
constexpr std::uint8_t kSuffixFileServer = 0x20;

}  // namespace

std::array<std::uint8_t, kNetbiosQuerySize> build_node_status_query() {
  std::array<std::uint8_t, kNetbiosQuerySize> q{};
  q[0] = kNetbiosTransactionId >> 8;
  q[1] = kNetbiosTransactionId & 0xFF;
  q[5] = 1;  // one question
  q[12] = 0x20;
  // "*" padded with NUL bytes, each nibble plus 'A': "CK" then 30 × "A".
  q[13] = 'C';
  q[14] = 'K';
  for (std::size_t i = 15; i < 45; ++i) q[i] = 'A';
  q[45] = 0;
  q[46] = 0x00;
  q[47] = 0x21;  // NBSTAT
  q[48] = 0x00;
  q[49] = 0x01;  // IN
  return q;
}

std::optional<std::string> parse_node_status_reply(std::string_view reply) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(reply[i]); };
  if (reply.size() < 2 || byte(0) != (kNetbiosTransactionId >> 8) || byte(1) != (kNetbiosTransactionId & 0xFF)) {
    return std::nullopt;
  }
  if (reply.size() < kEntriesOffset || byte(kCountOffset) == 0) return std::nullopt;
  const std::size_t count = std::min<std::size_t>(byte(kCountOffset), kNetbiosMaxEntries);
  std::optional<std::string> fallback;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kEntriesOffset + kEntrySize * i;
    if (at + kEntrySize > reply.size()) break;
    if (byte(at + kNameBytes + 1) & kGroupFlag) continue;
    std::string name = trim_ws(utf8_lossy(reply.substr(at, kNameBytes)));
    if (name.empty() || name.starts_with("__")) continue;
    const std::uint8_t suffix = byte(at + kNameBytes);
    if (suffix == kSuffixWorkstation || suffix == kSuffixFileServer) return name;
    if (!fallback) fallback = std::move(name);
  }
  return fallback;
}

}  // namespace cv::lan
