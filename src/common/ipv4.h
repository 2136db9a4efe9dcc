// IPv4 addresses as host-order 32-bit values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

struct Ipv4 {
  std::uint32_t value = 0;  // host byte order: 192.168.1.2 is 0xC0A80102

  constexpr Ipv4() = default;
  constexpr explicit Ipv4(std::uint32_t v) : value(v) {}
  constexpr Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
      : value((std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d) {}

  constexpr std::uint8_t octet(int i) const { return static_cast<std::uint8_t>(value >> (24 - 8 * i)); }
  std::string to_string() const;
  auto operator<=>(const Ipv4&) const = default;
};

// Strict dotted-quad: exactly four decimal parts, each 0..255 without a
// leading zero, nothing before or after; the same texts the socket layer
// (inet_pton) reads. "1.2.3", "1.2.3.4 ", "256.1.1.1", "+1.2.3.4" and
// "010.0.0.5" (which other readers take as octal) are not addresses.
std::optional<Ipv4> parse_ipv4(std::string_view text);

// True for a dotted IPv4 address (as parse_ipv4 reads it) or an IPv6 address
// without brackets: exactly the texts a socket can be connected to.
bool is_ip_literal(std::string_view text);

// Private ranges of this system: 10/8, 172.16/12, 192.168/16 and the
// carrier-grade 100.64/10.
bool is_private_range(Ipv4 ip);
bool is_loopback(Ipv4 ip);
bool is_link_local(Ipv4 ip);

// True when both addresses share their first three octets.
bool same_slash24(Ipv4 a, Ipv4 b);

// Network mask of a prefix length 0..32.
std::uint32_t prefix_mask(int prefix);

}  // namespace cv
