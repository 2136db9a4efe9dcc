// Where the top frame of the window may go.
//
// The window shows pages the grant admits and nothing else: pages on the
// program's own origin (when the capability admits local pages), pages that
// one of the capability's remote patterns matches, and the empty page
// "about:blank". Any other address is refused; the page sends links to other
// sites to the default browser instead (open_external_url).
#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/grant.h"
#include "config/url_pattern.h"

namespace cv::config {

class NavigationLimits {
 public:
  // Fails, saying which, on a remote pattern that does not compile.
  static Result<NavigationLimits> for_capability(const Capability& capability);

  bool allows(std::string_view url) const;

 private:
  bool own_origin_ = false;
  std::vector<UrlPattern> remote_;
};

}  // namespace cv::config
