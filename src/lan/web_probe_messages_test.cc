#include "lan/web_probe_messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace cv::lan {
namespace {

TEST(WebProbeMessages, ConsoleFollowsThePortPreference) {
  struct Case {
    std::vector<std::uint16_t> open;
    std::string admin_url;
    std::optional<std::uint16_t> page_port;
  } cases[] = {
      {{80, 443}, "http://10.0.0.9", 80},
      {{80, 8123}, "http://10.0.0.9:8123", 8123},
      {{5000, 7000}, "", std::nullopt},
      {{5000}, "http://10.0.0.9:5000", 5000},
      {{443}, "https://10.0.0.9", std::nullopt},
      {{8443}, "https://10.0.0.9:8443", std::nullopt},
      {{443, 5001}, "https://10.0.0.9:5001", std::nullopt},
      {{7000, 8080, 5000}, "http://10.0.0.9:8080", 8080},
      {{32400, 80}, "http://10.0.0.9:32400", 32400},
      {{22, 53, 445}, "", std::nullopt},
      {{}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const ConsoleChoice got = choose_console("10.0.0.9", c.open);
    EXPECT_EQ(got.admin_url, c.admin_url) << ::testing::PrintToString(c.open);
    EXPECT_EQ(got.page_port, c.page_port) << ::testing::PrintToString(c.open);
  }
}

TEST(WebProbeMessages, PageRequestNamesTheHostWithoutPort) {
  EXPECT_EQ(build_page_request("10.0.0.9"),
            "GET / HTTP/1.1\r\nHost: 10.0.0.9\r\nUser-Agent: corvantis-Probe/1.0\r\nConnection: close\r\n\r\n");
}

TEST(WebProbeMessages, ReplyGivesTitleAndServer) {
  const std::string long_title(100, 'x');
  struct Case {
    const char* what;
    std::string reply;
    std::string title, server;
  } cases[] = {
      {"upper-case title", "HTTP/1.1 200 OK\r\nServer: lighttpd/1.4\r\n\r\n<TITLE>Router</TITLE>", "Router",
       "lighttpd/1.4"},
      {"white space collapsed", "HTTP/1.1 200 OK\r\n\r\n<title>\n  My \t\r\n NAS   </title>", "My NAS", ""},
      {"eighty characters kept", "<title>" + long_title + "</title>", std::string(80, 'x'), ""},
      {"attributes on the element", "<title lang=\"en\">Cam</title>", "Cam", ""},
      {"closing tag missing", "<title>Half", "", ""},
      {"SERVER in capitals not read", "HTTP/1.1 200 OK\r\nSERVER: x\r\n\r\n", "", ""},
      {"empty server line decides", "HTTP/1.1 200 OK\r\nServer:\r\nserver: later\r\n", "", ""},
      {"lower-case server", "HTTP/1.1 200 OK\nserver:  nginx \n", "", "nginx"},
      {"server beyond twenty lines",
       [] {
         std::string s = "HTTP/1.1 200 OK\r\n";
         for (int i = 0; i < 19; ++i) s += "X-H: 1\r\n";
         return s + "Server: late\r\n";
       }(),
       "", ""},
      {"title counts characters not bytes",
       "<title>" + std::string(90, ' ') +
           [] {
             std::string s;
             for (int i = 0; i < 85; ++i) s += "\xC3\xA9";
             return s;
           }() +
           "</title>",
       [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "\xC3\xA9";
         return s;
       }(),
       ""},
      {"no-break space collapses",
       "<title>A\xC2\xA0\xC2\xA0"
       "B</title>",
       "A B", ""},
      {"invalid bytes replaced", "<title>\xff</title>", "\xEF\xBF\xBD", ""},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    const PageFacts f = parse_page_reply(c.reply);
    EXPECT_EQ(f.title, c.title) << c.what;
    EXPECT_EQ(f.server, c.server) << c.what;
  }
}

}  // namespace
}  // namespace cv::lan
