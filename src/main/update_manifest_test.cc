#include "main/update_manifest.h"

#include <gtest/gtest.h>

#include "main/update_signature.h"

namespace cv::shell {
namespace {

TEST(UpdateDateText, WritesTheManifestDateAsThePageShowsIt) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"2025-03-01T09:05:00Z", "2025-03-01 9:05:00.0 +00:00:00"},
      {"2025-03-01T00:00:07.250Z", "2025-03-01 0:00:07.25 +00:00:00"},
      {"2025-12-31T23:59:59.123456789+05:30", "2025-12-31 23:59:59.123456789 +05:30:00"},
      {"2025-12-31T23:59:59.1234567891-08:00", "2025-12-31 23:59:59.123456789 -08:00:00"},
      {"2024-02-29t10:00:00-00:00", "2024-02-29 10:00:00.0 +00:00:00"},
      {"0999-01-01T01:01:01Z", "0999-01-01 1:01:01.0 +00:00:00"},
      {"2025-02-29T10:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T09:05:00", std::nullopt},
      {"2025-03-01T09:05:00.Z", std::nullopt},
      {"2025-03-01", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(expected, update_date_text(in)) << in;
}

TEST(Versions, OrderBySemanticVersionPrecedence) {
  const std::pair<std::string_view, std::string_view> ascending[] = {
      {"0.1.15", "0.1.16"},       {"0.1.9", "0.1.10"},           {"0.9.99", "1.0.0"},
      {"1.0.0-rc.1", "1.0.0"},    {"1.0.0-alpha", "1.0.0-beta"}, {"1.0.0-rc.2", "1.0.0-rc.10"},
      {"1.0.0-1", "1.0.0-alpha"}, {"1.0.0-rc", "1.0.0-rc.1"},
  };
  for (const auto& [low, high] : ascending) {
    auto a = parse_version(low), b = parse_version(high);
    ASSERT_TRUE(a.ok() && b.ok()) << low << " " << high;
    EXPECT_LT(compare_versions(*a, *b), 0) << low << " < " << high;
    EXPECT_GT(compare_versions(*b, *a), 0) << high << " > " << low;
  }
  EXPECT_EQ(0, compare_versions(*parse_version("1.2.3+build.5"), *parse_version("1.2.3")));
  for (const char* bad : {"1.2", "01.2.3", "1.2.3-", "v1.2.3", "", "1.2.3.4"}) {
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
  }
}

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform) {
  auto m = parse_update_manifest(R"({"version":"0.1.16","notes":"n","pub_date":"not a date",
    "platforms":{"linux-x86_64":{"url":"https://u.example/p","signature":"s"},"windows-x86_64":{"url":"w","signature":"t"}}})");
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ("0.1.16", m->version.text);
  EXPECT_EQ("n", m->notes);
  EXPECT_EQ(std::nullopt, m->date);
  EXPECT_EQ("https://u.example/p", m->url);
  EXPECT_EQ("s", m->signature);
  EXPECT_FALSE(parse_update_manifest(std::string(kMaxManifestBytes + 1, ' ')).ok());
  EXPECT_FALSE(parse_update_manifest(R"([1])").ok());
  EXPECT_EQ(
      "the update manifest has no signature for linux-x86_64",
      parse_update_manifest(R"({"version":"0.1.16","platforms":{"linux-x86_64":{"url":"https://u"}}})")->package_error);
  EXPECT_EQ("the update manifest has no platforms", parse_update_manifest(R"({"version":"0.1.15"})")->package_error);
}

TEST(SignedVersion, IsTheVersionFieldOfTheTrustedComment) {
  EXPECT_EQ("0.1.16", signed_version_of("timestamp:1\tfile:corvantis\tversion:0.1.16"));
  EXPECT_EQ("2.0.0", signed_version_of("version:2.0.0 file:x"));
  EXPECT_EQ(std::nullopt, signed_version_of("timestamp:1\tfile:corvantis"));
  EXPECT_EQ(std::nullopt, signed_version_of("version: 0.1.16"));
  EXPECT_EQ(std::nullopt, signed_version_of("myversion:0.1.16"));
}

}  // namespace
}  // namespace cv::shell
