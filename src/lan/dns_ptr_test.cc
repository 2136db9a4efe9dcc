#include "lan/dns_ptr.h"

#include <gtest/gtest.h>

#include <vector>

namespace cv::lan {
namespace {

std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

std::string encode_name(const std::string& dotted) {
  std::string out;
  std::size_t start = 0;
  while (start <= dotted.size() && !dotted.empty()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    if (dot > start) {
      out.push_back(static_cast<char>(dot - start));
      out += dotted.substr(start, dot - start);
    }
    start = dot + 1;
  }
  out.push_back('\0');
  return out;
}

struct Answer {
  std::uint16_t type;
  std::string rdata;
};

// A reply to the query for 192.168.1.5 with the given answers, each owned by
// a pointer to the question name.
std::string reply(const std::vector<Answer>& answers, std::uint16_t id = kDnsQueryId) {
  std::string r =
      be16(id) + be16(0x8180) + be16(1) + be16(static_cast<std::uint16_t>(answers.size())) + be16(0) + be16(0);
  r += encode_name("5.1.168.192.in-addr.arpa") + be16(12) + be16(1);
  for (const auto& a : answers) {
    r += std::string("\xC0\x0C", 2) + be16(a.type) + be16(1) + std::string(4, '\0') +
         be16(static_cast<std::uint16_t>(a.rdata.size())) + a.rdata;
  }
  return r;
}

TEST(DnsPtr, QueryAsksForTheReversedName) {
  const std::string q = build_ptr_query(Ipv4(192, 168, 1, 5));
  const std::string expected = be16(kDnsQueryId) + be16(0x0100) + be16(1) + be16(0) + be16(0) + be16(0) +
                               encode_name("5.1.168.192.in-addr.arpa") + be16(12) + be16(1);
  EXPECT_EQ(q, expected);
}

TEST(DnsPtr, ReadNameFollowsPointersAndStaysInside) {
  const std::string msg = std::string(
                              "\x03"
                              "abc"
                              "\x00",
                              5) +
                          std::string(
                              "\x03"
                              "www"
                              "\xC0\x00",
                              6);
  EXPECT_EQ(read_dns_name(msg, 0), (std::pair<std::string, std::size_t>{"abc", 5}));
  EXPECT_EQ(read_dns_name(msg, 5), (std::pair<std::string, std::size_t>{"www.abc", 11}));
  // Pointer to itself: cut after ten pointers, empty.
  const std::string loop("\xC0\x00", 2);
  EXPECT_EQ(read_dns_name(loop, 0), (std::pair<std::string, std::size_t>{"", 2}));
  // Two pointers pointing at each other.
  const std::string pingpong("\xC0\x02\xC0\x00", 4);
  EXPECT_EQ(read_dns_name(pingpong, 0).first, "");
  // A label that runs past the end stops at its length byte.
  const std::string overrun(
      "\x03"
      "ab"
      "\x09"
      "xyz",
      7);
  EXPECT_EQ(read_dns_name(overrun, 0), (std::pair<std::string, std::size_t>{"ab\x09", 4}));
  EXPECT_EQ(read_dns_name(std::string("\x05"
                                      "ab",
                                      3),
                          0),
            (std::pair<std::string, std::size_t>{"", 0}));
  // A pointer byte as the last byte, an offset at or past the end, a label ending at the end.
  EXPECT_EQ(read_dns_name(std::string("\xC0", 1), 0), (std::pair<std::string, std::size_t>{"", 1}));
  EXPECT_EQ(read_dns_name(msg, 99), (std::pair<std::string, std::size_t>{"", msg.size()}));
  EXPECT_EQ(read_dns_name(std::string("\x02"
                                      "ab",
                                      3),
                          0),
            (std::pair<std::string, std::size_t>{"ab", 3}));
  // A chain of exactly ten pointers is still followed; eleven is not.
  std::string chain;
  for (int i = 0; i < 11; ++i) chain += std::string("\xC0", 1) + static_cast<char>(2 * (i + 1));
  chain += std::string(
      "\x01"
      "z"
      "\x00",
      3);
  EXPECT_EQ(read_dns_name(chain, 2).first, "z");
  EXPECT_EQ(read_dns_name(chain, 0).first, "");
}

TEST(DnsPtr, PtrNamesAreCleaned) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"printer.lan.", "printer"},
               {"nas.local.local.", "nas"},
               {"tv.home.lan", "tv"},
               {"box.lan.home", "box.lan"},
               {"pc...", "pc"},
               {" host ", "host"},
               {".local", ""}};
  for (const auto& c : cases) EXPECT_EQ(clean_ptr_name(c.in), c.out) << c.in;
}

TEST(DnsPtr, ReplyGivesTheFirstUsablePtrAnswer) {
  const std::string pc = encode_name("pc1.lan");
  struct Case {
    const char* what;
    std::string reply;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain answer", reply({{12, pc}}), "pc1"},
      {"address text skipped for the next answer", reply({{12, encode_name("192.168.1.5")}, {12, pc}}), "pc1"},
      {"other types skipped", reply({{1, std::string(4, '\x01')}, {12, pc}}), "pc1"},
      {"foreign id", reply({{12, pc}}, 0x1111), std::nullopt},
      {"no answers", reply({}), std::nullopt},
      {"self-pointing target", reply({{12, std::string("\xC0\x00", 2)}}), std::nullopt},
      {"name only of stripped suffixes", reply({{12, encode_name("local")}}), "local"},
      {"short header", std::string(11, '\0'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ptr_reply(c.reply), c.expected) << c.what;
}

TEST(DnsPtr, TruncatedOrLyingRepliesGiveNothing) {
  const std::string good = reply({{12, encode_name("pc1.lan")}});
  // Every truncation of a valid reply either still reads the name (never
  // past the end) or gives nothing.
  for (std::size_t n = 0; n < good.size(); ++n) {
    auto name = parse_ptr_reply(good.substr(0, n));
    EXPECT_FALSE(name.has_value()) << n;
  }
  // Data length pointing past the end.
  std::string lying = good;
  lying[lying.size() - encode_name("pc1.lan").size() - 1] = '\x7F';
  EXPECT_FALSE(parse_ptr_reply(lying));
  // A huge question count over a short message ends quickly with nothing.
  std::string many = good;
  many[4] = '\xFF';
  many[5] = '\xFF';
  EXPECT_FALSE(parse_ptr_reply(many));
}

}  // namespace
}  // namespace cv::lan
