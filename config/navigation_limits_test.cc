#include "config/navigation_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "config/app_context.h"
#include "config/build_settings.h"

namespace cv::config {
namespace {

std::string prod(std::string_view rest = "/") {
  return "https://" + std::string(build::kProductionHost) + std::string(rest);
}
std::string staging(std::string_view rest = "/") {
  return "https://" + std::string(build::kStagingHost) + std::string(rest);
}

// The limits as the window gets them, through the assembled context.
TEST(NavigationLimits, MainWindowGoesWhereTheGrantAdmitsPages) {
  const fw::Context c = make_app_context();
  ASSERT_TRUE(c.navigation_allowed);
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      // The program's own origin.
      {"corvantis://app/index.html", true},
      {"corvantis://app/", true},
      {"CORVANTIS://APP/app.js?v=1#top", true},
      {"corvantis://app:8080/", false},
      {"corvantis://other/index.html", false},
      {"corvantis://app@evil.example/", false},
      // The two dashboards over https, any path, query and fragment.
      {prod("/dashboard"), true},
      {prod("/dashboard?view=devices#row-3"), true},
      {"https://" + std::string(build::kProductionHost), true},
      {"https://" + std::string(build::kProductionHost) + ":443/x", true},
      {staging("/dashboard"), true},
      {"http://" + std::string(build::kProductionHost) + "/dashboard", false},
      {"https://" + std::string(build::kProductionHost) + ":8443/", false},
      {"https://sub." + std::string(build::kProductionHost) + "/", false},
      {"https://" + std::string(build::kProductionHost) + ".evil.example/", false},
      {"https://" + std::string(build::kProductionHost) + "@evil.example/", false},
      // The local dashboard on any port, over http only.
      {"http://localhost:8787/dashboard", true},
      {"HTTP://LocalHost:1420/x?y#z", true},
      {"http://localhost/", true},
      {"https://localhost:8787/dashboard", false},
      {"http://127.0.0.1:8787/dashboard", false},
      {"http://localhost.evil.example:8787/", false},
      // The empty page, and nothing else of the kind.
      {"about:blank", true},
      {"about:blank#x", true},
      {"about:blankx", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>hi</p>", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://evil.example/", false},
      {"ftp://" + std::string(build::kProductionHost) + "/", false},
      {"", false},
      {"not a url", false},
  };
  for (const Case& k : cases) EXPECT_EQ(c.navigation_allowed(k.url), k.allowed) << k.url;
  EXPECT_TRUE(c.navigation_allowed(build::kStartUrl)) << "the window could not show its own start page";
}

TEST(NavigationLimits, FollowTheCapability) {
  Capability remote_only;
  remote_only.remote_urls = {"http://localhost:*"};
  auto limits = NavigationLimits::for_capability(remote_only);
  ASSERT_TRUE(limits) << limits.message();
  EXPECT_FALSE(limits->allows("corvantis://app/index.html"));
  EXPECT_TRUE(limits->allows("http://localhost:5173/"));
  EXPECT_FALSE(limits->allows(prod()));
  EXPECT_TRUE(limits->allows("about:blank"));

  Capability bad = remote_only;
  bad.remote_urls.push_back("https://*.example");
  auto refused = NavigationLimits::for_capability(bad);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.message().find("https://*.example"), std::string::npos) << refused.message();
}

}  // namespace
}  // namespace cv::config
