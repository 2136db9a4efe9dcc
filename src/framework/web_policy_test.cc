#include "framework/web_policy.h"

#include <gtest/gtest.h>

namespace cv::fw {
namespace {

TEST(WebPolicy, TheInitiatorComesFromABlobOrTheReferer) {
  EXPECT_EQ(request_initiator("blob:http://localhost:8787/5c1d", ""), "http://localhost:8787");
  EXPECT_EQ(request_initiator("blob:http://localhost:8787/5c1d", "http://127.0.0.1:9/"), "http://localhost:8787");
  EXPECT_EQ(request_initiator("http://localhost:8787/file", "http://127.0.0.1:9/evil"), "http://127.0.0.1:9");
  EXPECT_EQ(request_initiator("data:text/plain,hi", ""), "");
  EXPECT_EQ(request_initiator("blob:null/5c1d", ""), "") << "an opaque creator";
  EXPECT_EQ(request_initiator("http://localhost:8787/file", ""), "");
}

TEST(WebPolicy, OnlyTheTopDocumentsOriginMovesTheTopFrameElsewhere) {
  const std::string top = "https://staging.example";
  struct Case {
    const char* name;
    std::string top_origin, target, initiator;
    bool native, allowed;
  };
  const Case cases[] = {
      {"the program's own navigation", top, "http://localhost:5173/", "", true, true},
      {"within the same origin, from anywhere", top, top + "/devices", "http://127.0.0.1:9", false, true},
      {"the top document switches dashboards", top, "https://prod.example/dashboard", top, false, true},
      {"a frame of another origin", top, "http://localhost:5173/", "http://127.0.0.1:9", false, false},
      {"a frame that hides its address", top, "http://localhost:5173/", "", false, false},
      {"an opaque top document", "", "http://localhost:5173/", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(top_navigation_allowed(c.top_origin, c.target, c.initiator, c.native), c.allowed) << c.name;
  }
  EXPECT_TRUE(download_allowed(top, top));
  EXPECT_FALSE(download_allowed(top, "http://127.0.0.1:9"));
  EXPECT_FALSE(download_allowed(top, ""));
  EXPECT_FALSE(download_allowed("", ""));
}

TEST(WebPolicy, DownloadNamesStayInTheirFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.txt", "report.txt"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.exe", "evil.exe"},
      {"a\nb\x01"
       "c.txt",
       "abc.txt"},
      {"..", "download"},
      {"", "download"},
      {"  spaced .txt  ", "spaced .txt"},
      {"x:y*z?.txt", "xyz.txt"},
      {std::string(300, 'a'), std::string(kMaxDownloadNameBytes, 'a')},
      {std::string(199, 'a') + "\xc3\xa9", std::string(199, 'a')},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(download_file_name(suggested), expected) << suggested;
}

TEST(WebPolicy, NumberedNamesKeepTheExtension) {
  EXPECT_EQ(numbered_file_name("report.txt", 0), "report.txt");
  EXPECT_EQ(numbered_file_name("report.txt", 1), "report (1).txt");
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_file_name("README", 3), "README (3)");
  EXPECT_EQ(numbered_file_name(".hidden", 1), ".hidden (1)");
}

}  // namespace
}  // namespace cv::fw
