// Serving the embedded web client on the program's own origin
// (fw::kOwnOrigin). Pure: the answer depends on the URL and the table only.
//
// A request is cut at "?" and "#", its path percent-decoded and turned into
// a table key ("/" and "\" both separate segments); the key, then the same
// key under the root when it begins with "/app/" (the page shell refers to
// its files there), then the key with ".html" and with "/index.html", then
// "/index.html" are tried in turn. A request whose extension names a script
// or a style sheet (js, mjs, css) and that matches no file is answered 404
// with an empty body rather than with the page shell: HTML labelled as a
// script never reaches the page. The content type follows the requested
// path's extension, else the body's signature.
#pragma once

#include <string>
#include <string_view>

#include "config/web_assets.h"
#include "framework/context.h"

namespace cv::config {

fw::AssetReply serve_own_origin(const WebAssetTable& table, std::string_view url);

// A handler over `table`, which must outlive it (the embedded table lives for
// the whole run). Safe to call from any thread.
fw::OwnOriginHandler make_own_origin_handler(const WebAssetTable& table);

// The table key of a request path (already cut at "?" and "#", without the
// origin): trailing "/" dropped, percent-decoded, segments joined with "/".
std::string asset_key_for_path(std::string_view path);

// The content type for a request of `requested_key` answered with `body`.
std::string content_type_for(std::string_view requested_key, std::string_view body);

// True when `body` begins (after white space) with one of the HTML
// signatures of the WHATWG MIME sniffing rules.
bool looks_like_html(std::string_view body);

}  // namespace cv::config
