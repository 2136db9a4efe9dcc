#include "common/ipv4.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(ParseIpv4, StrictDottedQuad) {
  struct Case {
    const char* in;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"192.168.1.2", 0xC0A80102u},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"10.0.0.5", 0x0A000005u},
      {"01.2.3.4", std::nullopt},
      {"010.0.0.5", std::nullopt},
      {"1.2.3.00", std::nullopt},
      {"001.002.003.004", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.999", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"0001.2.3.4", std::nullopt},
      {"1.2.3.4/24", std::nullopt},
      {"::1", std::nullopt},
      {"", std::nullopt},
      {"a.b.c.d", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_ipv4(c.in);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*c.want, got->value) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in;
    }
  }
}

TEST(Ipv4, TextAndOctets) {
  Ipv4 ip(10, 0, 12, 255);
  EXPECT_EQ("10.0.12.255", ip.to_string());
  EXPECT_EQ(12, ip.octet(2));
  EXPECT_EQ(ip, *parse_ipv4(ip.to_string()));
}

TEST(Ipv4, RangesAtTheirEdges) {
  struct Case {
    const char* ip;
    bool is_private;
  } cases[] = {
      {"10.0.0.0", true},    {"10.255.255.255", true},  {"9.255.255.255", false},  {"11.0.0.0", false},
      {"172.16.0.1", true},  {"172.31.255.255", true},  {"172.15.255.255", false}, {"172.32.0.0", false},
      {"192.168.0.0", true}, {"192.168.255.255", true}, {"192.169.0.0", false},    {"192.167.255.255", false},
      {"100.64.0.0", true},  {"100.127.255.255", true}, {"100.63.255.255", false}, {"100.128.0.0", false},
      {"127.0.0.1", false},  {"8.8.8.8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.is_private, is_private_range(*parse_ipv4(c.ip))) << c.ip;
  EXPECT_TRUE(is_loopback(Ipv4(127, 1, 2, 3)));
  EXPECT_FALSE(is_loopback(Ipv4(128, 0, 0, 1)));
  EXPECT_TRUE(is_link_local(Ipv4(169, 254, 7, 1)));
  EXPECT_FALSE(is_link_local(Ipv4(169, 253, 7, 1)));
}

TEST(Ipv4, Slash24AndMasks) {
  EXPECT_TRUE(same_slash24(Ipv4(192, 168, 1, 2), Ipv4(192, 168, 1, 254)));
  EXPECT_FALSE(same_slash24(Ipv4(192, 168, 1, 2), Ipv4(192, 168, 2, 2)));
  EXPECT_EQ(0u, prefix_mask(0));
  EXPECT_EQ(0xFF000000u, prefix_mask(8));
  EXPECT_EQ(0xFFFFFF00u, prefix_mask(24));
  EXPECT_EQ(0xFFFFFFFEu, prefix_mask(31));
  EXPECT_EQ(0xFFFFFFFFu, prefix_mask(32));
}

TEST(IpLiteral, DottedQuadsAndBareIpv6Only) {
  const struct {
    const char* text;
    bool literal;
  } cases[] = {
      {"10.0.0.1", true}, {"::1", true},     {"fe80::1", true},   {"2001:db8::8:800:200c:417a", true},
      {"[::1]", false},   {"10.0.0", false}, {"-1.2.3.4", false}, {"printer.lan", false},
      {"", false},        {"::1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.literal, is_ip_literal(c.text)) << c.text;
  EXPECT_FALSE(is_ip_literal(std::string_view("::1\0x", 5)));  // the text does not end at an embedded NUL
}

// A text that passes as an address must be one a socket can be made for,
// or it would ping (by name) but never be probed.
TEST(IpLiteral, AgreesWithTheSocketLayer) {
  const char* texts[] = {"10.0.0.5",  "010.0.0.5",       "0.0.0.0", "00.0.0.0",  "1.2.3.04", "255.255.255.255",
                         "1.2.3.256", "::ffff:10.0.0.5", "::1",     "1.2.3.4\n", "0x1.2.3.4"};
  for (const char* text : texts) {
    in_addr v4{};
    in6_addr v6{};
    const bool socket_reads = inet_pton(AF_INET, text, &v4) == 1 || inet_pton(AF_INET6, text, &v6) == 1;
    EXPECT_EQ(is_ip_literal(text), socket_reads) << text;
    if (inet_pton(AF_INET, text, &v4) == 1) {
      ASSERT_TRUE(parse_ipv4(text)) << text;
      EXPECT_EQ(parse_ipv4(text)->value, ntohl(v4.s_addr)) << text;
    } else {
      EXPECT_FALSE(parse_ipv4(text)) << text;
    }
  }
}

}  // namespace
}  // namespace cv
