#include "lan/ssdp_messages.h"

#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "common/text.h"

namespace cv::lan {
namespace {

TEST(SsdpMessages, SearchRequestIsTheFixed94ByteDatagram) {
  const std::string req = build_msearch_request();
  EXPECT_EQ(req.size(), 94u);
  EXPECT_TRUE(req.starts_with("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"));
  EXPECT_NE(req.find("MAN: \"ssdp:discover\"\r\n"), std::string::npos);
  EXPECT_TRUE(req.ends_with("ST: ssdp:all\r\n\r\n"));
}

TEST(SsdpMessages, LocationHeaderIsTakenFromTheFirstUsableLine) {
  struct Case {
    std::string datagram;
    std::optional<std::string> expected;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.10:49152/rootDesc.xml\r\n\r\n",
       "http://192.168.1.10:49152/rootDesc.xml"},
      {"HTTP/1.1 200 OK\r\nLocation:   http://10.0.0.2/d.xml  \r\n", "http://10.0.0.2/d.xml"},
      {"HTTP/1.1 200 OK\nlocation:http://10.0.0.2/\n", "http://10.0.0.2/"},
      {"HTTP/1.1 200 OK\r\nLOCATION: https://10.0.0.2/d.xml\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nLOCATION: HTTP://10.0.0.2/d.xml\r\n", std::nullopt},
      // An unusable line is passed over for a later one.
      {"LOCATION: ftp://x\r\nLOCATION: http://10.0.0.3/\r\n", "http://10.0.0.3/"},
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n", std::nullopt},
      {"location:", std::nullopt},
      {"", std::nullopt},
      {std::string("LOCATION: http://10.0.0.4/\xff\xfe") + "\r\n", "http://10.0.0.4/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string(4096, 'x'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ssdp_location(c.datagram), c.expected) << c.datagram;
}

TEST(SsdpMessages, DescriptionAddressSplitsIntoHostPortAndPath) {
  struct Case {
    std::string address;
    bool usable;
    std::string host_part, host, path;
    std::uint16_t port;
  } cases[] = {
      {"http://192.168.1.10:49152/rootDesc.xml", true, "192.168.1.10:49152", "192.168.1.10", "/rootDesc.xml", 49152},
      {"http://192.168.1.10", true, "192.168.1.10", "192.168.1.10", "/", 80},
      {"http://192.168.1.10:abc/x", true, "192.168.1.10:abc", "192.168.1.10", "/x", 80},
      {"http://192.168.1.10:+8080/", true, "192.168.1.10:+8080", "192.168.1.10", "/", 8080},
      {"http://192.168.1.10:70000/", true, "192.168.1.10:70000", "192.168.1.10", "/", 80},
      {"http://192.168.1.10/a/b?c", true, "192.168.1.10", "192.168.1.10", "/a/b?c", 80},
      {"http://router.lan:80/desc.xml", false, "", "", "", 0},
      {"http://", false, "", "", "", 0},
      {"http:/", false, "", "", "", 0},
      {"https://192.168.1.10/", false, "", "", "", 0},
      {"http://[fe80::1]:80/", false, "", "", "", 0},
  };
  for (const auto& c : cases) {
    auto t = parse_description_address(c.address);
    ASSERT_EQ(t.has_value(), c.usable) << c.address;
    if (!t) continue;
    EXPECT_EQ(t->host_part, c.host_part) << c.address;
    EXPECT_EQ(t->host, c.host) << c.address;
    EXPECT_EQ(t->path, c.path) << c.address;
    EXPECT_EQ(t->port, c.port) << c.address;
  }
}

TEST(SsdpMessages, DescriptionRequestCarriesHostPartAsWritten) {
  auto t = parse_description_address("http://192.168.1.10:49152/rootDesc.xml");
  ASSERT_TRUE(t);
  EXPECT_EQ(build_description_request(*t),
            "GET /rootDesc.xml HTTP/1.0\r\nHost: 192.168.1.10:49152\r\nUser-Agent: corvantis-companion\r\n"
            "Connection: close\r\n\r\n");
}

TEST(SsdpMessages, TagTextDecodesThreeEntitiesAndNothingElse) {
  struct Case {
    std::string markup, element, expected;
  } cases[] = {
      {"<root><friendlyName>Living Room &amp; Kitchen</friendlyName></root>", "friendlyName", "Living Room & Kitchen"},
      {"<FRIENDLYNAME>Den</FRIENDLYNAME>", "friendlyName", "Den"},
      {"<friendlyName xml:lang=\"en\">Den</friendlyName>", "friendlyName", ""},
      {"<dev:friendlyName>Den</dev:friendlyName>", "friendlyName", ""},
      {"<friendlyName>Den", "friendlyName", ""},
      {"</friendlyName><friendlyName>", "friendlyName", ""},
      {"<modelName>  &amp;quot;X&amp;apos;s&amp;quot;  </modelName>", "modelName", "\"X's\""},
      {"<modelName>&lt;b&gt; &#65; &amp;amp;</modelName>", "modelName", "&lt;b&gt; &#65; &amp;"},
      {"<manufacturer></manufacturer>", "manufacturer", ""},
      {"<manufacturer>A</manufacturer><manufacturer>B</manufacturer>", "manufacturer", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tag_text(c.markup, c.element), c.expected) << c.markup;
}

// The decoding as specified: three replace-all passes, &amp; first.
std::string decode_in_three_passes(std::string text) {
  for (auto [from, to] :
       {std::pair<std::string_view, std::string_view>{"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}}) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
      text.replace(pos, from.size(), to);
    }
  }
  return text;
}

TEST(SsdpMessages, TagTextDecodesAsThreePassesInOrder) {
  // Random texts over the entities' own letters, where the order of the
  // passes shows: "&amp;quot;", "&amp;amp;", "&&quot;", "&amp;&apos;"...
  constexpr std::string_view kAlphabet = "&&&amp;;quots";
  std::mt19937 rng(19);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t len = rng() % 24;
    for (std::size_t i = 0; i < len; ++i) text += kAlphabet[rng() % kAlphabet.size()];
    for (std::string_view piece : {"&amp;", "quot;", "apos;"}) {
      if (rng() % 2) text.insert(rng() % (text.size() + 1), piece);
    }
    EXPECT_EQ(trim_ws(decode_in_three_passes(text)), extract_tag_text("<m>" + text + "</m>", "m")) << text;
  }
}

TEST(SsdpMessages, DescriptionWithoutAnyFieldGivesNothing) {
  EXPECT_FALSE(upnp_info_from_reply("HTTP/1.0 200 OK\r\n\r\n<root><device></device></root>"));
  EXPECT_FALSE(upnp_info_from_reply("<friendlyName>  </friendlyName><modelName></modelName>"));
  EXPECT_FALSE(upnp_info_from_reply(std::string(30000, '<')));
  auto info = upnp_info_from_reply(
      "HTTP/1.0 200 OK\r\n\r\n<root><device><friendlyName>Printer</friendlyName>"
      "<manufacturer>Brother</manufacturer><modelName>HL-L2350DW</modelName></device></root>");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (UpnpInfo{"Printer", "Brother", "HL-L2350DW"}));
  auto invalid = upnp_info_from_reply("<modelName>\xc3(</modelName>");
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->model_name, "\xEF\xBF\xBD(");
}

}  // namespace
}  // namespace cv::lan
