#include "lan/wol_packet.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

TEST(WolPacket, AnyNotationOfTwelveDigitsGivesTheSameBytes) {
  const MacBytes expected = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  for (const char* text : {"AA:BB:CC:DD:EE:FF", "aa-bb-cc-dd-ee-ff", "aabb.ccdd.eeff", " aAbB cCdD eEfF "}) {
    EXPECT_EQ(wol_mac_bytes(text), expected) << text;
  }
  for (const char* text : {"AA:BB:CC:DD:EE", "AA:BB:CC:DD:EE:FF:00", "", "zz:zz:zz:zz:zz:zz", "gg"}) {
    EXPECT_FALSE(wol_mac_bytes(text)) << text;
  }
}

TEST(WolPacket, MagicPacketIsSyncThenSixteenCopies) {
  const MacBytes mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const auto p = build_magic_packet(mac);
  ASSERT_EQ(p.size(), 102u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0xFF);
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p[6 + 6 * r + i], mac[i]) << r << ":" << i;
  }
}

}  // namespace
}  // namespace cv::lan
