#include "config/navigation_limits.h"

#include <algorithm>

#include "framework/context.h"
#include "framework/ipc.h"

namespace cv::config {
namespace {

// "about:blank" with any query or fragment, as the URL standard matches it.
// The web engine may commit it while a window is being set up; it shows
// nothing and can call nothing.
bool is_about_blank(std::string_view url) {
  constexpr std::string_view kBlank = "about:blank";
  if (!url.starts_with(kBlank)) return false;
  std::string_view rest = url.substr(kBlank.size());
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

Result<NavigationLimits> NavigationLimits::for_capability(const Capability& capability) {
  NavigationLimits limits;
  limits.own_origin_ = capability.local;
  for (const std::string& source : capability.remote_urls) {
    auto pattern = UrlPattern::compile(source);
    if (!pattern) return pattern.error();
    limits.remote_.push_back(std::move(*pattern));
  }
  return limits;
}

bool NavigationLimits::allows(std::string_view url) const {
  if (is_about_blank(url)) return true;
  // The same test the framework uses to call a page local.
  if (own_origin_ && fw::origin_of(url) == fw::kOwnOrigin) return true;
  return std::any_of(remote_.begin(), remote_.end(), [&](const UrlPattern& p) { return p.matches(url); });
}

}  // namespace cv::config
