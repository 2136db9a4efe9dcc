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

}  // namespace
}  // namespace cv
