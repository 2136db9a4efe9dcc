#include "main/open_url.h"

#include "common/error_text.h"
#include "common/text.h"

namespace cv::shell {
namespace {

// The desktop's URL handler; it takes the link as its only argument.
constexpr std::string_view kUrlHandler = "xdg-open";

Json failure(std::string error) {
  Json out = Json::object();
  out["error"] = std::move(error);
  out["ok"] = false;
  return out;
}

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

}  // namespace

bool is_openable_url(std::string_view trimmed) {
  if (trimmed.substr(0, 7) != "http://" && trimmed.substr(0, 8) != "https://") return false;
  if (!is_valid_utf8(trimmed)) return false;
  // Walks the code points: a space, a no-break space or a control character
  // anywhere refuses the link.
  for (std::size_t i = 0; i < trimmed.size();) {
    auto b = static_cast<unsigned char>(trimmed[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    char32_t c = len == 1 ? b : b & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(trimmed[i + k]) & 0x3f);
    if (is_control(c) || is_unicode_white_space(c)) return false;
    i += len;
  }
  return true;
}

Json open_url_in_browser(std::string_view url, platform::ProcessRunner& runner) {
  auto link = trim_ws(url);
  if (!is_openable_url(link)) return failure(std::string(kOnlyHttpUrls));
  platform::ProcessOptions options;
  options.capture = false;
  auto run = runner.run({std::string(kUrlHandler), link}, options);
  if (!run) return failure(run.message());
  if (run->exit_code != 0) return failure("rundll32 exited with " + exit_status_text(run->exit_code));
  Json out = Json::object();
  out["ok"] = true;
  out["url"] = link;
  return out;
}

}  // namespace cv::shell
