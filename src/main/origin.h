// Origins of web pages, as the environment rules compare them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::shell {

// The origin of an http or https URL: scheme "://" host, and ":" port only
// when the URL names a port other than its scheme's default. Scheme and host
// are lower-cased, an IPv6 host keeps its brackets. Nothing for any other
// scheme, a URL without a host, or text that is no URL.
std::optional<std::string> http_origin(std::string_view url);

// "https://" followed by the host.
std::string https_origin(std::string_view host);

// The host of a "scheme://host" origin.
std::string_view origin_host(std::string_view origin);

}  // namespace cv::shell
