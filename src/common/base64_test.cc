#include "common/base64.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(Base64, DecodesStrictly) {
  struct Case {
    std::string_view in;
    bool ok;
    std::string_view out;
  } cases[] = {
      {"", true, ""},      {"TQ==", true, "M"},     {"TWE=", true, "Ma"}, {"TWFu", true, "Man"}, {"TQ=", false, ""},
      {"T===", false, ""}, {"TQ==TQ==", false, ""}, {"TW=u", false, ""},  {"TW u", false, ""},   {"TWF\n", false, ""},
  };
  for (const Case& c : cases) {
    auto r = decode_base64(c.in);
    EXPECT_EQ(r.ok(), c.ok) << c.in;
    if (r.ok()) {
      EXPECT_EQ(*r, c.out) << c.in;
    }
  }
}

TEST(Base64, EncodesWithPaddingAndReadsBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {std::string_view("\xff\x00\xfe\x01", 4), "/wD+AQ=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encode_base64(bytes), text);
    EXPECT_EQ(decode_base64(text).value_or("?"), bytes);
  }
}

}  // namespace
}  // namespace cv
