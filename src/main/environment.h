// Which dashboard the window shows: the program keeps no environment setting
// of its own; the page in the main window decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace cv::shell {

// The origin of an http or https URL: scheme "://" host, and ":" port only
// when the URL names a port other than its scheme's default. Scheme and host
// are lower-cased, an IPv6 host keeps its brackets. Nothing for any other
// scheme, a URL without a host, or text that is no URL.
std::optional<std::string> http_origin(std::string_view url);

// The origin of the page the main window shows now, or `fallback` (the
// production dashboard's origin) when there is no window, its URL cannot be
// read or it is no http(s) page. Blocks until the main thread answers when
// called elsewhere.
std::string dashboard_origin(const fw::AppHandle& app, std::string_view fallback);

// "https://" followed by the host.
std::string https_origin(std::string_view host);

}  // namespace cv::shell
