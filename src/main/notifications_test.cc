#include "main/notifications.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace cv::shell {
namespace {

TEST(NotificationText, IsMadeSafeForTheDocument) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<b>Tom & Jerry's</b>", "&lt;b&gt;Tom &amp; Jerry&apos;s&lt;/b&gt;"},
      // The ampersand first, so that the entities are not escaped again.
      {"&lt;", "&amp;lt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"\u2018a\u2019 \u201ab\u201b", "&#8216;a&#8217; &#8218;b&#8219;"},
      {"line one\nline two\r\nend", "line one line two  end"},
      // Other control characters are dropped, tab and C1 controls included.
      {"a\tb\x01"
       "c\x7f"
       "d\u0085e",
       "abcde"},
      {"", ""},
      {"Ünïcödé ✓", "Ünïcödé ✓"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(expected, sanitize_notification_text(in)) << in;
}

TEST(NotificationText, CutKeepsWholeEntitiesWithin240CodePoints) {
  EXPECT_EQ(std::string(240, 'x'), sanitize_notification_text(std::string(300, 'x')));
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  const auto cut = sanitize_notification_text(accents);
  EXPECT_EQ(240u, count_code_points(cut));
  EXPECT_EQ(480u, cut.size());

  // 238 letters and an ampersand: its entity (5 code points) would end past
  // the limit, so it is left out whole.
  EXPECT_EQ(std::string(238, 'x'), sanitize_notification_text(std::string(238, 'x') + "&tail"));
  // An entity that ends exactly at the limit stays.
  EXPECT_EQ(std::string(235, 'x') + "&amp;", sanitize_notification_text(std::string(235, 'x') + "&y"));
  EXPECT_EQ(std::string(237, 'x') + "abc", sanitize_notification_text(std::string(237, 'x') + "abc\u2019"));
}

TEST(ToastNotification, TrimsDefaultsAndReplies) {
  platform::FakeNotifier notifier;
  EXPECT_EQ((Json{{"method", "winrt_toast"}, {"ok", true}, {"platform", "windows"}}),
            show_toast_notification("  \t ", "", notifier));
  EXPECT_EQ((Json{{"method", "winrt_toast"}, {"ok", true}, {"platform", "windows"}}),
            show_toast_notification("  Scan <done>\n", " 3 new & 1 gone ", notifier));
  auto shown = notifier.shown();
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("corvantis", shown[0].title);
  EXPECT_EQ("", shown[0].body);
  EXPECT_EQ("Scan &lt;done&gt;", shown[1].title);
  EXPECT_EQ("3 new &amp; 1 gone", shown[1].body);

  notifier.fail_with("no session bus: unavailable");
  EXPECT_EQ((Json{{"error", "no session bus: unavailable"}, {"ok", false}, {"platform", "windows"}}),
            show_toast_notification("t", "b", notifier));
}

TEST(NotificationPlainText, ReadsBackWhatTheSanitizerWrote) {
  const std::string original = "<a href='x'>\"Q\" & \u2018R\u2019</a>";
  EXPECT_EQ(original, platform::markup_to_plain(sanitize_notification_text(original)));
  // What is no entity of ours stays as it is.
  EXPECT_EQ("&nbsp; &#xyz; &#99999999; & &#;", platform::markup_to_plain("&nbsp; &#xyz; &#99999999; & &#;"));
}

TEST(WindowsForms, ToastScriptAndSettingsCommandLines) {
  const auto argv = windows_toast_argv("T &amp; U", "B");
  ASSERT_EQ(7u, argv.size());
  EXPECT_EQ(
      (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command"}),
      std::vector<std::string>(argv.begin(), argv.begin() + 6));
  const auto& script = argv[6];
  const auto title_at = script.find("T &amp; U");
  const auto body_at = script.find("</text><text id=\"2\">B</text>");
  EXPECT_EQ(357u, title_at);
  EXPECT_EQ(357u + 9, body_at);
  EXPECT_EQ(357u + 9 + 20 + 1 + 203, script.size());
  EXPECT_EQ((std::vector<std::string>{"cmd", "/c", "start", "", "ms-settings:notifications"}),
            windows_settings_argv("ms-settings:notifications"));
}

TEST(PrivacySettings, SectionChoosesThePageAndTheReplySaysThereIsNone) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  NOTIFICATIONS ", "ms-settings:notifications"},
      {"Location", "ms-settings:privacy-location"},
      {"LOCATION\n", "ms-settings:privacy-location"},
      {"camera", "ms-settings:network-status"},
      {"", "ms-settings:network-status"},
  };
  for (const auto& [section, uri] : cases) {
    EXPECT_EQ(uri, privacy_settings_uri(section)) << section;
    auto reply = open_privacy_settings_page(section);
    EXPECT_EQ(false, reply["ok"]);
    EXPECT_EQ("this desktop has no settings page for " + std::string(uri), reply["error"]);
    EXPECT_EQ(2u, reply.size());
  }
}

}  // namespace
}  // namespace cv::shell
