#include "lan/netbios_messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace cv::lan {
namespace {

struct Entry {
  std::string name;
  std::uint8_t suffix;
  bool group;
};

// A node-status reply as a responder builds it: 56 header and name bytes,
// the count, then 18-byte entries.
std::string reply_with(const std::vector<Entry>& entries, std::uint16_t txid = kNetbiosTransactionId, int count = -1) {
  std::string r(56, '\0');
  r[0] = static_cast<char>(txid >> 8);
  r[1] = static_cast<char>(txid & 0xFF);
  r.push_back(static_cast<char>(count < 0 ? entries.size() : static_cast<std::size_t>(count)));
  for (const auto& e : entries) {
    std::string name = e.name;
    name.resize(15, ' ');
    r += name;
    r.push_back(static_cast<char>(e.suffix));
    r.push_back(static_cast<char>(e.group ? 0x84 : 0x04));
    r.push_back('\0');
  }
  return r;
}

TEST(NetbiosMessages, QueryIsTheWildcardNodeStatusRequest) {
  const auto q = build_node_status_query();
  const std::uint8_t head[] = {0xAB, 0xCD, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x20, 'C', 'K'};
  for (std::size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(q[i], head[i]) << i;
  for (std::size_t i = 15; i < 45; ++i) EXPECT_EQ(q[i], 'A') << i;
  const std::uint8_t tail[] = {0, 0x00, 0x21, 0x00, 0x01};
  for (std::size_t i = 0; i < sizeof tail; ++i) EXPECT_EQ(q[45 + i], tail[i]) << i;
}

TEST(NetbiosMessages, ReplyNamesTheHost) {
  struct Case {
    const char* what;
    std::string reply;
    std::optional<std::string> expected;
  } cases[] = {
      {"group and browse names skipped",
       reply_with({{"WORKGROUP", 0x00, true}, {"__MSBROWSE__", 0x01, false}, {"PC1", 0x00, false}}), "PC1"},
      {"file-server suffix counts", reply_with({{"NAS1", 0x03, false}, {"NAS2", 0x20, false}}), "NAS2"},
      {"first other unique name", reply_with({{"A1", 0x03, false}, {"B1", 0x1F, false}}), "A1"},
      {"only group names", reply_with({{"WORKGROUP", 0x00, true}}), std::nullopt},
      {"blank names skipped", reply_with({{"", 0x00, false}, {"PC2", 0x00, false}}), "PC2"},
      {"foreign transaction id", reply_with({{"PC1", 0x00, false}}, 0x1234), std::nullopt},
      {"56 bytes", std::string(reply_with({}).substr(0, 56)), std::nullopt},
      {"count zero", reply_with({{"PC1", 0x00, false}}, kNetbiosTransactionId, 0), std::nullopt},
      {"count larger than the entries present", reply_with({{"PC3", 0x03, false}}, kNetbiosTransactionId, 200), "PC3"},
      {"truncated entry ignored", reply_with({{"PC1", 0x00, false}}).substr(0, 57 + 17), std::nullopt},
      {"empty", "", std::nullopt},
      {"one byte", "\xAB", std::nullopt},
      {"invalid UTF-8 replaced", reply_with({{"PC\xff", 0x00, false}}), "PC\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_node_status_reply(c.reply), c.expected) << c.what;
}

TEST(NetbiosMessages, OnlyTheFirst32EntriesAreRead) {
  std::vector<Entry> entries(33, Entry{"", 0x00, true});
  entries[32] = {"LATE", 0x00, false};
  std::string r = reply_with(entries, kNetbiosTransactionId, 40);
  EXPECT_EQ(parse_node_status_reply(r), std::nullopt);
  entries[31] = {"EDGE", 0x00, false};
  EXPECT_EQ(parse_node_status_reply(reply_with(entries, kNetbiosTransactionId, 40)), "EDGE");
  // A full 512-byte reply with a count of 40: 25 entries fit, none overrun.
  std::string full = reply_with(std::vector<Entry>(25, Entry{"", 0, true}), kNetbiosTransactionId, 40);
  full.resize(512, 'Z');
  EXPECT_EQ(parse_node_status_reply(full), std::nullopt);
}

}  // namespace
}  // namespace cv::lan
