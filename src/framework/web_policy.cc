#include "framework/web_policy.h"

#include "framework/ipc.h"

namespace cv::fw {

std::string request_initiator(std::string_view url, std::string_view referer) {
  constexpr std::string_view kBlob = "blob:";
  if (url.size() > kBlob.size() && url.substr(0, kBlob.size()) == kBlob) return origin_of(url.substr(kBlob.size()));
  return origin_of(referer);
}

bool top_navigation_allowed(std::string_view top_origin, std::string_view target_url, std::string_view initiator,
                            bool started_natively) {
  if (started_natively) return true;
  if (top_origin.empty()) return false;
  return origin_of(target_url) == top_origin || initiator == top_origin;
}

bool download_allowed(std::string_view top_origin, std::string_view initiator) {
  return !top_origin.empty() && initiator == top_origin;
}

std::string download_file_name(std::string_view suggested) {
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested = suggested.substr(slash + 1);
  }
  std::string name;
  for (char c : suggested) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') {
      continue;
    }
    name += c;
  }
  const auto start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxDownloadNameBytes) {
    std::size_t cut = kMaxDownloadNameBytes;
    // Never end inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

std::string numbered_file_name(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

}  // namespace cv::fw
