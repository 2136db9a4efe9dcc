#include "main/theme.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

TEST(ThemeMode, PrefWinsWhenNotBlankAndThemeIsTakenAsSent) {
  struct Case {
    const char* theme;
    std::optional<std::string> pref;
    const char* mode;
  };
  const Case cases[] = {
      {"light", "  Dark  ", "dark"},
      {"SYSTEM", "", "system"},
      {"SYSTEM", " \t ", "system"},
      {"SyStEm", std::nullopt, "system"},
      {" dark", std::nullopt, "light"},
      {"dark", "auto", "light"},
      {"dark", std::nullopt, "dark"},
      {"", std::nullopt, "light"},
      {"light", "\u00a0system\u00a0", "system"},
      // Only ASCII letters fold: a dotless i makes another word.
      {"d\u0131rk", std::nullopt, "light"},
      {"DARK", "light", "light"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(theme_mode_text(choose_theme_mode(c.theme, c.pref)), c.mode)
        << "theme=" << c.theme << " pref=" << c.pref.value_or("(absent)");
  }
}

TEST(ThemeMode, ReplyHasModeAndOkOnly) {
  EXPECT_EQ(json_compact(theme_reply(ThemeMode::system)), R"({"mode":"system","ok":true})");
  EXPECT_EQ(json_compact(theme_reply(ThemeMode::dark)), R"({"mode":"dark","ok":true})");
}

}  // namespace
}  // namespace cv::shell
