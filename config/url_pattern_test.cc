#include "config/url_pattern.h"

#include <gtest/gtest.h>

namespace cv::config {
namespace {

static_assert(parse_url_pattern("https://corvantis.example/*").ok);
static_assert(!parse_url_pattern("https://*.corvantis.example").ok);

TEST(UrlPattern, ParsesOnlyTheSupportedSubset) {
  struct Case {
    std::string_view source;
    bool ok;
    std::string_view port;
  } cases[] = {
      {"https://staging.corvantis.example", true, ""},
      {"https://staging.corvantis.example/", true, ""},
      {"https://staging.corvantis.example/*", true, ""},
      {"http://localhost:*", true, "*"},
      {"http://localhost:*/*", true, "*"},
      {"http://localhost:8787", true, "8787"},
      {"ftp://localhost", false, ""},
      {"HTTPS://corvantis.example", false, ""},
      {"https://Corvantis.example", false, ""},
      {"https://*.corvantis.example", false, ""},
      {"https://corvantis.example/dashboard", false, ""},
      {"https://corvantis.example/*?x", false, ""},
      {"https://corvantis.example#a", false, ""},
      {"https://user@corvantis.example", false, ""},
      {"https://corvantis.example:", false, ""},
      {"https://corvantis.example:65536", false, ""},
      {"https://corvantis.example:080", false, ""},
      {"https://corvantis.example:(\\d+)", false, ""},
      {"https://:name.example", false, ""},
      {"https://.example", false, ""},
      {"https://", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    UrlPatternParts p = parse_url_pattern(c.source);
    EXPECT_EQ(p.ok, c.ok) << c.source;
    if (p.ok) {
      EXPECT_EQ(p.port, c.port) << c.source;
    } else {
      EXPECT_FALSE(p.error.empty()) << c.source;
    }
    EXPECT_EQ(UrlPattern::compile(c.source).ok(), c.ok) << c.source;
  }
}

TEST(UrlPattern, MatchesNormalisedUrls) {
  struct Case {
    std::string_view pattern, url;
    bool match;
  } cases[] = {
      {"https://corvantis.example", "https://corvantis.example", true},
      {"https://corvantis.example", "https://CORVANTIS.Example/Dashboard?A=B#C", true},
      {"https://corvantis.example", "HTTPS://corvantis.example/", true},
      {"https://corvantis.example", "https://corvantis.example:443/", true},
      {"https://corvantis.example", "https://corvantis.example:0443/", true},
      {"https://corvantis.example", "https://corvantis.example:/", true},
      {"https://corvantis.example", "https://corvantis%2Eexample/", true},
      {"https://corvantis.example", "https://corvantis.example:444/", false},
      // Browsers keep characters after the host that RFC 3986 refuses.
      {"https://corvantis.example", "https://corvantis.example/devices?filter=a|b", true},
      {"https://corvantis.example", "https://corvantis.example/search?q=100%", true},
      {"https://corvantis.example", "https://corvantis.example/#/devices/{id}^", true},
      {"https://corvantis.example", "https://corvantis.example?x=[1]", true},
      {"https://corvantis.example", "https://corvantis.example#|", true},
      {"http://localhost:*", "http://localhost:8787/a|b/[x]%zz", true},
      {"https://corvantis.example", "https://evil.example/|https://corvantis.example/", false},
      {"https://corvantis.example", "https://evil.example?https://corvantis.example", false},
      {"https://corvantis.example", "https://evil.example#@corvantis.example", false},
      {"https://corvantis.example", "https://corvantis.example%00.evil/", false},
      {"https://corvantis.example", "https://corvantis.example\\@evil.example/", false},
      {"https://corvantis.example", "https://corvantis.example.evil.example/", false},
      {"https://corvantis.example", "//corvantis.example/", false},
      {"https://corvantis.example", "/dashboard", false},
      {"http://localhost:*", "http://localhost:1/", true},
      {"http://localhost:*", "http://localhost:65535/a", true},
      {"http://localhost:*", "http://localhost:80/", true},
      {"http://localhost:*", "http://localhost:65536/", false},
      {"http://localhost:*", "http://localhost:12ab/", false},
      {"http://localhost:*", "http://[::1]:5173/", false},
      {"http://localhost:8787", "http://localhost:8787/dashboard", true},
      {"http://localhost:8787", "http://localhost:8788/dashboard", false},
      {"http://localhost:80", "http://localhost/", true},
  };
  for (const Case& c : cases) {
    auto p = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(p.ok()) << p.message();
    EXPECT_EQ(p->matches(c.url), c.match) << c.pattern << " against " << c.url;
    EXPECT_EQ(p->source(), c.pattern);
  }
}

TEST(LabelGlob, MatchesItsExactLabelOnly) {
  auto g = LabelGlob::compile("main");
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(g->matches("main"));
  for (std::string_view other : {"Main", "main ", "mai", "main2", ""}) EXPECT_FALSE(g->matches(other)) << other;
  for (std::string_view bad : {"*", "ma?n", "m[a]in", "", "{main}", "ma\\in"}) {
    EXPECT_FALSE(LabelGlob::compile(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace cv::config
