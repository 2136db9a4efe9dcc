#include "main/theme.h"

#include "common/text.h"

namespace cv::shell {

ThemeMode choose_theme_mode(std::string_view theme, const std::optional<std::string>& pref) {
  std::string effective;
  if (pref) effective = trim_ws(*pref);
  // theme is compared as sent: a blank around it makes it unknown, hence light.
  if (effective.empty()) effective = std::string(theme);
  if (iequals_ascii(effective, "system")) return ThemeMode::system;
  if (iequals_ascii(effective, "dark")) return ThemeMode::dark;
  return ThemeMode::light;
}

std::string_view theme_mode_text(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return "system";
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::light:
      break;
  }
  return "light";
}

Json theme_reply(ThemeMode mode) {
  Json out = Json::object();
  out["mode"] = std::string(theme_mode_text(mode));
  out["ok"] = true;
  return out;
}

}  // namespace cv::shell
