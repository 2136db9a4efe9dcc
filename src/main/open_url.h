// Opening a web link in the user's default browser.
#pragma once

#include <string_view>

#include "common/json.h"
#include "platform/process.h"

namespace cv::shell {

inline constexpr std::string_view kOnlyHttpUrls = "Only http:// and https:// URLs are supported";

// True for a link (already trimmed) that may be handed to the system: it
// begins with "http://" or "https://" (exactly, case-sensitive) and holds no
// white space or control character.
bool is_openable_url(std::string_view trimmed);

// Trims the link, refuses anything but a plain http(s) link, and runs the
// system's URL handler with the link as one argument, waiting for it.
// Replies {"ok":true,"url":...} or {"error":...,"ok":false}. Blocks: call off
// the main thread.
Json open_url_in_browser(std::string_view url, platform::ProcessRunner& runner);

}  // namespace cv::shell
