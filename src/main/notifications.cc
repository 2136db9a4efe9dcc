#include "main/notifications.h"

#include <vector>

#include "common/text.h"

namespace cv::shell {
namespace {

// One piece of the escaped text: a kept code point, a whole entity, or
// nothing (a dropped control character).
struct Piece {
  std::string text;
  std::size_t code_points;
};

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

// The code point at `i` of valid UTF-8 and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  char32_t c = len == 1 ? b : b & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return {c, len};
}

Piece entity(std::string_view text) { return {std::string(text), text.size()}; }

constexpr std::string_view kToastScriptHead =
    "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = WindowsRuntime] | "
    "Out-Null; [Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, ContentType = WindowsRuntime] | "
    "Out-Null; $xml = New-Object Windows.Data.Xml.Dom.XmlDocument; $xml.LoadXml('<toast><visual><binding "
    "template=\"ToastText02\"><text id=\"1\">";
constexpr std::string_view kToastScriptMiddle = "</text><text id=\"2\">";
constexpr std::string_view kToastScriptTail =
    "</text></binding></visual></toast>'); $toast = [Windows.UI.Notifications.ToastNotification]::new($xml); "
    "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('corvantis').Show($toast);";

Json notification_failure(std::string error) {
  return Json{{"error", std::move(error)}, {"ok", false}, {"platform", "windows"}};
}

}  // namespace

std::string sanitize_notification_text(std::string_view raw) {
  const std::string text = utf8_lossy(raw);
  std::string out;
  std::size_t used = 0;
  // Each piece is a kept code point or a whole entity; the first that would
  // pass the limit ends the text, so a long input is not read to its end.
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = decode_at(text, i);
    Piece piece{{}, 0};
    switch (c) {
      case '&':
        piece = entity("&amp;");
        break;
      case '<':
        piece = entity("&lt;");
        break;
      case '>':
        piece = entity("&gt;");
        break;
      case '"':
        piece = entity("&quot;");
        break;
      case '\'':
        piece = entity("&apos;");
        break;
      case 0x2018:
      case 0x2019:
      case 0x201a:
      case 0x201b:
        piece = entity("&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";");
        break;
      case '\n':
      case '\r':
        piece = {" ", 1};
        break;
      default:
        if (!is_control(c)) piece = {text.substr(i, len), 1};
        break;
    }
    i += len;
    if (used + piece.code_points > kNotificationTextLimit) break;
    used += piece.code_points;
    out += piece.text;
  }
  return out;
}

Json show_toast_notification(std::string_view title, std::string_view body, platform::Notifier& notifier) {
  auto heading = trim_ws(title);
  if (heading.empty()) heading = std::string(kDefaultNotificationTitle);
  platform::Notification note{sanitize_notification_text(heading), sanitize_notification_text(trim_ws(body))};
  if (auto shown = notifier.show(note); !shown) return notification_failure(shown.message());
  return Json{{"method", "winrt_toast"}, {"ok", true}, {"platform", "windows"}};
}

std::vector<std::string> windows_toast_argv(std::string_view title, std::string_view body) {
  std::string script(kToastScriptHead);
  script += title;
  script += kToastScriptMiddle;
  script += body;
  script += kToastScriptTail;
  return {"powershell", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", std::move(script)};
}

std::vector<std::string> windows_settings_argv(std::string_view uri) {
  return {"cmd", "/c", "start", "", std::string(uri)};
}

std::string privacy_settings_uri(std::string_view section) {
  const auto name = to_lower_full(trim_ws(section));
  if (name == "notifications") return "ms-settings:notifications";
  if (name == "location") return "ms-settings:privacy-location";
  return "ms-settings:network-status";
}

Json open_privacy_settings_page(std::string_view section) {
  return Json{{"error", "this desktop has no settings page for " + privacy_settings_uri(section)}, {"ok", false}};
}

}  // namespace cv::shell
