#include "framework/ipc.h"

#include <cctype>

namespace cv::fw {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

std::string origin_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (unsigned char c : url.substr(0, colon)) {
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  if (url.substr(colon + 1, 2) != "//") return {};
  std::string_view rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  std::string host;
  for (unsigned char c : authority) host += static_cast<char>(std::tolower(c));
  // The default port is not part of the origin's text.
  auto strip = [&](std::string_view port) {
    if (host.size() > port.size() && host.compare(host.size() - port.size(), port.size(), port) == 0) {
      host.resize(host.size() - port.size());
    }
  };
  if (scheme == "http" || scheme == "ws") strip(":80");
  if (scheme == "https" || scheme == "wss") strip(":443");
  return scheme + "://" + host;
}

}  // namespace cv::fw
