#include "common/ipv4.h"

#include <arpa/inet.h>

namespace cv {
namespace {

constexpr std::size_t kMaxDottedLength = 15;  // "255.255.255.255"
constexpr std::size_t kMaxOctetDigits = 3;

}  // namespace

std::string Ipv4::to_string() const {
  return std::to_string(octet(0)) + "." + std::to_string(octet(1)) + "." + std::to_string(octet(2)) + "." +
         std::to_string(octet(3));
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
  if (text.empty() || text.size() > kMaxDottedLength) return std::nullopt;
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t digits = 0;
    std::uint32_t octet = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // "0" stands alone: a zero before further digits is refused, as inet_pton does.
      if (digits == 1 && octet == 0) return std::nullopt;
      octet = octet * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
      if (digits > kMaxOctetDigits) return std::nullopt;
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value = (value << 8) | octet;
    ++parts;
    if (parts == 4) break;
    if (pos >= text.size() || text[pos] != '.') return std::nullopt;
    ++pos;
  }
  if (pos != text.size()) return std::nullopt;
  return Ipv4(value);
}

bool is_private_range(Ipv4 ip) {
  const std::uint32_t v = ip.value;
  return (v & prefix_mask(8)) == 0x0A000000u ||   // 10/8
         (v & prefix_mask(12)) == 0xAC100000u ||  // 172.16/12
         (v & prefix_mask(16)) == 0xC0A80000u ||  // 192.168/16
         (v & prefix_mask(10)) == 0x64400000u;    // 100.64/10
}

bool is_loopback(Ipv4 ip) { return ip.octet(0) == 127; }

bool is_link_local(Ipv4 ip) { return (ip.value & prefix_mask(16)) == 0xA9FE0000u; }

bool same_slash24(Ipv4 a, Ipv4 b) { return (a.value & prefix_mask(24)) == (b.value & prefix_mask(24)); }

std::uint32_t prefix_mask(int prefix) {
  if (prefix <= 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFFu;
  return ~((std::uint32_t{1} << (32 - prefix)) - 1);
}

bool is_ip_literal(std::string_view text) {
  if (parse_ipv4(text)) return true;
  // inet_pton reads a terminated string: an embedded NUL would end the text early.
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  in6_addr v6{};
  return inet_pton(AF_INET6, copy.c_str(), &v6) == 1;
}

}  // namespace cv
