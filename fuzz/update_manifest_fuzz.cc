// The update manifest as the updater reads it from the feed, and the
// versions it compares. Input: the manifest text, then two version texts
// (NUL-separated).
#include "common/json.h"
#include "fuzz_input.h"
#include "main/update_manifest.h"

namespace {

using cv::Json;
namespace shell = cv::shell;

int sign(int v) { return (v > 0) - (v < 0); }

void check_versions(std::string_view a_text, std::string_view b_text) {
  auto a = shell::parse_version(a_text);
  auto b = shell::parse_version(b_text);
  if (a) {
    CV_FUZZ_CHECK(a->text == a_text);
    CV_FUZZ_CHECK(shell::compare_versions(*a, *a) == 0);
  }
  if (a && b) CV_FUZZ_CHECK(sign(shell::compare_versions(*a, *b)) == -sign(shell::compare_versions(*b, *a)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 3);
  check_versions(parts[1], parts[2]);
  auto manifest = shell::parse_update_manifest(parts[0]);
  if (!manifest) {
    CV_FUZZ_CHECK(!manifest.message().empty());
    return 0;
  }
  const shell::UpdateManifest& m = *manifest;
  check_versions(m.version.text, parts[1]);
  // A package is offered exactly when both its address and signature are there.
  CV_FUZZ_CHECK(m.package_error.empty() == (!m.url.empty() && !m.signature.empty()));
  if (m.date) {
    // The page's date keeps the manifest's own year, month and day.
    auto doc = cv::parse_lenient(parts[0]);
    CV_FUZZ_CHECK(doc && doc->contains("pub_date") && (*doc)["pub_date"].is_string());
    const std::string pub_date = (*doc)["pub_date"].get<std::string>();
    CV_FUZZ_CHECK(m.date->substr(0, 10) == pub_date.substr(0, 10));
    CV_FUZZ_CHECK(shell::update_date_text(pub_date) == m.date);
  }

  // What was read, written as a manifest again, reads the same.
  Json again = Json::object();
  again["version"] = m.version.text;
  if (m.notes) again["notes"] = *m.notes;
  if (m.package_error.empty()) {
    again["platforms"][std::string(shell::kUpdatePlatform)] = Json{{"url", m.url}, {"signature", m.signature}};
  }
  auto reread = shell::parse_update_manifest(cv::json_compact(again));
  CV_FUZZ_CHECK(reread.ok());
  CV_FUZZ_CHECK(reread->version.text == m.version.text && reread->notes == m.notes);
  CV_FUZZ_CHECK(reread->url == m.url && reread->signature == m.signature);
  CV_FUZZ_CHECK(reread->package_error.empty() == m.package_error.empty());
  return 0;
}
