#include "common/text.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(TrimWs, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\n\nline one\nline two\n", "line one\nline two"},
      {"\u00a0nbsp\u00a0", "nbsp"},
      {"\u3000ideographic\u2029", "ideographic"},
      {"\u0085next-line\u1680", "next-line"},
      // Zero-width space is not White_Space.
      {"\u200bzw\u200b", "\u200bzw\u200b"},
      // Invalid bytes stop the trim and stay.
      {" \xff x \xfe ", "\xff x \xfe"},
      // A truncated sequence at the end is not mistaken for white space.
      {"a \xe3\x80", "a \xe3\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, trim_ws(c.in)) << "input: " << c.in;
}

TEST(ToLowerFull, UsesFullCaseMapping) {
  EXPECT_EQ("i\u0307stanbul", to_lower_full("\u0130STANBUL"));
  EXPECT_EQ("stra\u00dfe", to_lower_full("STRA\u00dfE"));
  EXPECT_EQ("\u03c3\u03bf\u03c6\u03bf\u03c2", to_lower_full("\u03a3\u039f\u03a6\u039f\u03a3"));  // final sigma
  EXPECT_EQ("abc-123", to_lower_full("AbC-123"));
  EXPECT_EQ("a\ufffdb", to_lower_full("A\xff"
                                      "B"));
}

TEST(AsciiCase, LeavesNonAsciiBytesAlone) {
  EXPECT_EQ("abc\u00c4", to_lower_ascii("ABC\u00c4"));
  EXPECT_EQ("ABC\u00e4", to_upper_ascii("abc\u00e4"));
  EXPECT_TRUE(iequals_ascii("Content-Type", "content-TYPE"));
  EXPECT_FALSE(iequals_ascii("abc", "abcd"));
  EXPECT_FALSE(iequals_ascii("\u00c4", "\u00e4"));
  EXPECT_TRUE(icontains_ascii("Synology DiskStation", "diskstation"));
  EXPECT_TRUE(icontains_ascii("x", ""));
  EXPECT_FALSE(icontains_ascii("nas", "nas2"));
}

TEST(CodePoints, CountAndTake) {
  EXPECT_EQ(0u, count_code_points(""));
  EXPECT_EQ(3u, count_code_points("abc"));
  EXPECT_EQ(2u, count_code_points("\u00e9\U0001f600"));
  EXPECT_EQ(3u, count_code_points("a\xffz"));
  EXPECT_EQ("\u00e9", take_code_points("\u00e9\U0001f600x", 1));
  EXPECT_EQ("\u00e9\U0001f600", take_code_points("\u00e9\U0001f600x", 2));
  EXPECT_EQ("ab", take_code_points("ab", 10));
  EXPECT_EQ("", take_code_points("ab", 0));
}

TEST(HexLower, TwoDigitsPerByte) {
  EXPECT_EQ("", hex_lower(""));
  EXPECT_EQ("00ff7f0a", hex_lower(std::string("\0\xff\x7f\n", 4)));
}

TEST(EscapeControls, EveryLineBreakingOrControlCharacterIsEscaped) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain \u00e9 text", "plain \u00e9 text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
      {"nel\u0085 c1\u009f sep\u2028\u2029", "nel\\u0085 c1\\u009f sep\\u2028\\u2029"},
      {"\u00a0 kept", "\u00a0 kept"},
      {"C:\\path\\n", "C:\\path\\n"},
      {"bad \xff\xc2 bytes", "bad \xff\xc2 bytes"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, escape_controls(c.in)) << c.in;
}

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"\u00e9\u20ac\U0010ffff", true, "\u00e9\u20ac\U0010ffff"},
      {"\xff", false, "\ufffd"},
      {"a\x80z", false, "a\ufffdz"},
      // Overlong, surrogate and beyond-range forms.
      {"\xc0\xaf", false, "\ufffd\ufffd"},
      {"\xed\xa0\x80", false, "\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", false, "\ufffd\ufffd\ufffd\ufffd"},
      // A truncated sequence is one replacement, then decoding resumes.
      {"\xe2\x82z", false, "\ufffdz"},
      {"\xf0\x9f\x98", false, "\ufffd"},
      {std::string("nul\0in", 6), true, std::string("nul\0in", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, is_valid_utf8(c.in)) << c.in;
    EXPECT_EQ(c.lossy, utf8_lossy(c.in)) << c.in;
  }
}

TEST(WhiteSpaceProperty, MatchesUnicode) {
  for (char32_t c : {U' ', U'\t', U'\u0085', U'\u00a0', U'\u2028', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'\u200b', U'\ufeff', U'\u180e'}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace cv
