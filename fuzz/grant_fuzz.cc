// URL patterns, the grant and the navigation limits over page-reported
// addresses, and the origin helpers that read them.
#include "common/text.h"
#include "config/grant.h"
#include "config/navigation_limits.h"
#include "config/permission_manifests.h"
#include "config/url_pattern.h"
#include "framework/ipc.h"
#include "fuzz_input.h"
#include "main/origin.h"

namespace {

const cv::config::ResolvedGrant& main_grant() {
  static const cv::config::ResolvedGrant grant = [] {
    auto manifests = std::make_shared<const cv::config::PermissionManifests>(cv::config::permission_manifests());
    auto resolved = cv::config::resolve_capability(cv::config::main_window_capability(), manifests);
    CV_FUZZ_CHECK(resolved.ok());
    return std::move(resolved).value();
  }();
  return grant;
}

const cv::config::NavigationLimits& main_limits() {
  static const cv::config::NavigationLimits limits = [] {
    auto made = cv::config::NavigationLimits::for_capability(cv::config::main_window_capability());
    CV_FUZZ_CHECK(made.ok());
    return std::move(made).value();
  }();
  return limits;
}

bool is_web_url(std::string_view url) {
  const std::string lowered = cv::to_lower_ascii(url.substr(0, 8));
  return lowered.starts_with("http://") || lowered.starts_with("https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 3);
  const std::string_view url = parts[0];
  const std::string_view command = parts[1].empty() ? std::string_view("get_relay_status") : parts[1];

  const cv::fw::CallOrigin remote{false, std::string(url)};
  // A page that is not on the own origin is granted only over http(s).
  if (main_grant().allows(cv::fw::CallSite{command, remote, "main", "main"})) CV_FUZZ_CHECK(is_web_url(url));
  // Another window gets nothing.
  CV_FUZZ_CHECK(!main_grant().allows(cv::fw::CallSite{command, remote, "other", "other"}));
  (void)main_limits().allows(url);

  if (auto pattern = cv::config::UrlPattern::compile(parts[2])) {
    if (pattern->matches(url)) CV_FUZZ_CHECK(is_web_url(url));
  }
  (void)cv::config::parse_url_pattern(parts[2]);
  (void)cv::config::LabelGlob::compile(parts[2]);
  (void)cv::fw::origin_of(url);
  (void)cv::fw::is_valid_event_name(url);
  if (auto origin = cv::shell::http_origin(url)) (void)cv::shell::origin_host(*origin);
  return 0;
}
