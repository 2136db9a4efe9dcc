#include "lan/tool_text.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

using Words = std::vector<std::string_view>;

TEST(SplitWhitespace, UnicodeWhiteSpaceOnly) {
  const struct {
    const char* what;
    std::string_view text;
    Words words;
  } cases[] = {
      {"runs of ASCII white space", " a \t b\r\n c ", {"a", "b", "c"}},
      {"no-break space and ideographic space",
       "a\xC2\xA0"
       "b\xE3\x80\x80"
       "c",
       {"a", "b", "c"}},
      {"overlong two-byte space is a word character",
       "a\xC0\xA0"
       "b",
       {"a\xC0\xA0"
        "b"}},
      {"overlong three-byte space",
       "a\xE0\x80\xA0"
       "b",
       {"a\xE0\x80\xA0"
        "b"}},
      {"overlong three-byte no-break space",
       "a\xE0\x82\xA0"
       "b",
       {"a\xE0\x82\xA0"
        "b"}},
      {"truncated sequence at the end", "a \xE3\x80", {"a", "\xE3\x80"}},
      {"nothing but white space", " \t\xC2\xA0 ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_whitespace(c.text), c.words) << c.what;
}

TEST(SplitLines, LineFeedsAndCarriageReturns) {
  EXPECT_EQ(split_lines("a\r\nb\n\nc\n"), (Words{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines(""), Words{});
  EXPECT_EQ(split_lines("a\rb"), Words{"a\rb"});
}

}  // namespace
}  // namespace cv::lan
