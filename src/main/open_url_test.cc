#include "main/open_url.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

TEST(OpenUrl, RefusesAnythingButPlainHttpLinks) {
  const char* refused[] = {
      "HTTP://example.org",
      "ftp://example.org",
      "mailto:a@example.org",
      "file:///etc/passwd",
      "example.org",
      "",
      "http://exa mple.org",
      "http://a\tb",
      "http://a\nb",
      "http://a\u00a0b",
      "http://a\x01"
      "b",
      "http://a\u0085b",
      "javascript:alert(1)",
  };
  for (const char* url : refused) {
    platform::FakeProcessRunner runner;
    EXPECT_EQ(json_compact(open_url_in_browser(url, runner)),
              R"({"error":"Only http:// and https:// URLs are supported","ok":false})")
        << url;
    EXPECT_TRUE(runner.calls().empty()) << url;
  }
}

TEST(OpenUrl, RunsTheHandlerWithTheTrimmedLinkAsOneArgument) {
  platform::FakeProcessRunner runner;
  runner.set_handler([](const std::vector<std::string>&) { return Result(platform::ProcessOutput{}); });
  EXPECT_EQ(json_compact(open_url_in_browser(" \n https://example.org/a b?c \t", runner)),
            R"({"error":"Only http:// and https:// URLs are supported","ok":false})");
  EXPECT_EQ(json_compact(open_url_in_browser(" \n https://example.org/docs#releases \t", runner)),
            R"({"ok":true,"url":"https://example.org/docs#releases"})");
  EXPECT_EQ(json_compact(open_url_in_browser("http://", runner)), R"({"ok":true,"url":"http://"})");
  EXPECT_EQ(runner.calls(), (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/docs#releases"},
                                                                   {"xdg-open", "http://"}}));
}

TEST(OpenUrl, ReportsTheHandlersFailure) {
  platform::FakeProcessRunner runner;
  EXPECT_EQ(json_compact(open_url_in_browser("https://example.org", runner)),
            R"j({"error":"No such file or directory (os error 2)","ok":false})j");
  runner.set_handler([](const std::vector<std::string>&) {
    platform::ProcessOutput out;
    out.exit_code = 3;
    return Result(out);
  });
  EXPECT_EQ(json_compact(open_url_in_browser("https://example.org", runner)),
            R"({"error":"rundll32 exited with exit code: 3","ok":false})");
}

}  // namespace
}  // namespace cv::shell
