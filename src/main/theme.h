// The window theme that follows the page's light, dark or system choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace cv::shell {

// system: the window follows the desktop's theme.
enum class ThemeMode { system, dark, light };

// pref, trimmed, when present and not blank; else theme as sent. "system"
// and "dark" are matched ignoring ASCII case; everything else is light.
ThemeMode choose_theme_mode(std::string_view theme, const std::optional<std::string>& pref);

std::string_view theme_mode_text(ThemeMode mode);

// {"mode":..., "ok":true}
Json theme_reply(ThemeMode mode);

}  // namespace cv::shell
