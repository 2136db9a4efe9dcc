#include "lan/mac_vendor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace cv::lan {
namespace {

TEST(NormalizeMac, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff"},
      {"  aa:bb:cc:dd:ee:ff\t", "aa:bb:cc:dd:ee:ff"},
      {"0:1b:63:a:b:c", "00:1b:63:0a:0b:0c"},
      {"aa::bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:ff"},  // a doubled colon is one separator
      {"AA-BB-CC-DD-EE", "aa:bb:cc:dd:ee"},         // five parts: lower-cased, as it was
      {"aa::bb:cc:dd:ee", "aa::bb:cc:dd:ee"},       // five non-empty parts keep the empty one
      {"AABB.CCDD.EEFF", "aabb.ccdd.eeff"},
      {"", ""},
      {"(incomplete)", "(incomplete)"},
      {"\xff\xfe-AA", "\xEF\xBF\xBD\xEF\xBF\xBD:aa"},  // bytes that are not text become U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_mac(c.in), c.out) << c.in;
}

TEST(MacVendor, Cases) {
  const struct {
    const char* mac;
    const char* vendor;
  } cases[] = {
      {"b8:27:eb:12:34:56", "Raspberry Pi Foundation"},
      {"B8-27-EB-12-34-56", "Raspberry Pi Foundation"},
      {"ec:30:dd:00:00:01", "eero"},
      {"44:61:32:00:00:01", "ecobee"},
      {"a4:ee:57:00:00:01", "Epson"},  // last row of the table
      {"da:00:11:22:33:44", "Private / Randomized MAC"},
      {"02:00:00:00:00:01", "Private / Randomized MAC"},
      {"00:11:22:33:44:55", ""},
      {"b8:27:e", ""},  // shorter than a prefix: no vendor, no randomized test
      {"zz:11:22:33:44:55", ""},
      {"\xC3\xA4"
       "a:bb:cc:dd:ee",
       ""},  // first characters not hexadecimal
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mac_vendor(c.mac), c.vendor) << c.mac;
}

TEST(MacVendor, TableIsWellFormed) {
  std::set<std::string_view> seen;
  std::set<std::string_view> vendors;
  for (const MacVendorPrefix& row : mac_vendor_prefixes()) {
    ASSERT_EQ(row.prefix.size(), 8u) << row.prefix;
    EXPECT_EQ(normalize_mac(std::string(row.prefix) + ":00:00:00").substr(0, 8), row.prefix);
    EXPECT_TRUE(seen.insert(row.prefix).second) << "duplicate " << row.prefix;
    vendors.insert(row.vendor);
    EXPECT_EQ(mac_vendor(std::string(row.prefix) + ":01:02:03"), row.vendor) << row.prefix;
  }
  EXPECT_EQ(seen.size(), 253u);
  EXPECT_EQ(vendors.size(), 29u);
}

}  // namespace
}  // namespace cv::lan
