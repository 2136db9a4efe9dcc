// Desktop notifications and the privacy-settings pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "platform/notifier.h"

namespace cv::shell {

// Each notification text keeps at most this many code points after escaping.
inline constexpr std::size_t kNotificationTextLimit = 240;
inline constexpr std::string_view kDefaultNotificationTitle = "corvantis";

// The text made safe for the notification document: & < > " ' as entities
// (the ampersand first), the typographic single quotes U+2018..U+201B as
// decimal character references, line feeds and carriage returns as spaces,
// every other control character dropped, then cut to 240 code points. The
// cut never splits an entity or reference: one that would not fit whole is
// left out.
std::string sanitize_notification_text(std::string_view text);

// Trims both texts, gives a blank title the default one, sanitizes both and
// shows them. Replies {"method":"winrt_toast","ok":true,"platform":"windows"}
// or {"error":...,"ok":false,"platform":"windows"}. Blocks.
Json show_toast_notification(std::string_view title, std::string_view body, platform::Notifier& notifier);

// The Windows forms, kept as data beside the stand-ins used here: the
// PowerShell run that shows a toast (title and body already sanitized, so
// they cannot leave the script's quoted XML text) and the command
// interpreter run that opens a settings page.
std::vector<std::string> windows_toast_argv(std::string_view title, std::string_view body);
std::vector<std::string> windows_settings_argv(std::string_view uri);

// The settings page a section names: "notifications" (trimmed, lower-cased)
// gives ms-settings:notifications, "location" ms-settings:privacy-location,
// anything else ms-settings:network-status.
std::string privacy_settings_uri(std::string_view section);

// This desktop has none of those pages (no standard settings application
// with a page per privacy area): replies {"error":...,"ok":false} naming the
// page asked for.
Json open_privacy_settings_page(std::string_view section);

}  // namespace cv::shell
