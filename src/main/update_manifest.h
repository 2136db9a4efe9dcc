// The update manifest and what the update commands read from it: versions,
// their order, and the publication date as the page shows it.
//
//   {"version": "0.1.16", "notes": "...", "pub_date": "2025-03-01T09:05:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/app_context.h"

namespace cv::shell {

// This build's entry in the manifest's platforms.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
// A manifest larger than this is no manifest.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// A semantic version with the text it was read from.
struct Version {
  config::SemanticVersion parsed;
  std::string text;
};
Result<Version> parse_version(std::string_view text);
// Semantic-version precedence: <0, 0 or >0.
int compare_versions(const Version& a, const Version& b);

struct UpdateManifest {
  Version version;
  std::optional<std::string> notes;
  // The page's date text of pub_date; nothing when absent or not a date.
  std::optional<std::string> date;
  std::string url;
  std::string signature;
  // Why this platform's package cannot be had (no entry, no URL, no
  // signature); empty when url and signature are set. A manifest that offers
  // nothing newer needs no package.
  std::string package_error;
};

// Reads the manifest text; the error says what is missing or wrong.
Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform = kUpdatePlatform);

// An RFC 3339 date-time written as "2025-03-01 9:05:00.0 +00:00:00": the
// year at least four digits, the hour without a leading zero, the
// nanoseconds without trailing zeros (at least one digit), the offset as
// sign, hours, minutes and seconds. Nothing for a text that is no date-time.
std::optional<std::string> update_date_text(std::string_view rfc3339);

}  // namespace cv::shell
