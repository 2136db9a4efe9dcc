#include "main/origin.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

TEST(HttpOrigin, SchemeHostAndOnlyANonDefaultPort) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://localhost:8443/dashboard?tab=1#x", "https://localhost:8443"},
      {"https://localhost:443/dashboard", "https://localhost"},
      {"http://localhost:80/", "http://localhost"},
      {"https://localhost:80/", "https://localhost:80"},
      {"HTTP://LocalHost:1420/", "http://localhost:1420"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"http://user:pw@example.org:8080/a", "http://example.org:8080"},
      {"http://localhost:08787/x", "http://localhost:8787"},
      {"http://localhost:/x", "http://localhost"},
      {"http://localhost:65536/", std::nullopt},
      {"corvantis://app/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///tmp/x.html", std::nullopt},
      {"wss://example.org/ws", std::nullopt},
      {"http:///path", std::nullopt},
      // Internationalised hosts come out in their ASCII form.
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
      {"https://BÜCHER.Example:8443/x?q=ü", "https://xn--bcher-kva.example:8443"},
      {"http://user:pw@bücher.example/", "http://xn--bcher-kva.example"},
      {"http://b%C3%BCcher.example/", "http://xn--bcher-kva.example"},
      {"https://日本.example/a", "https://xn--wgv71a.example"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example"},
      {"https://b%zzcher.example/", std::nullopt},
      {"https://a\u200db.example/", std::nullopt},
      {"", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(http_origin(c.url), c.origin) << c.url;
}

TEST(OriginHost, IsWhatFollowsTheScheme) {
  EXPECT_EQ(origin_host(https_origin("staging.example")), "staging.example");
  EXPECT_EQ(origin_host("plain"), "plain");
}

}  // namespace
}  // namespace cv::shell
