// Requests to the program's own origin, answered from the embedded table.
#include "config/own_origin.h"
#include "config/web_assets.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  const cv::fw::AssetReply reply = cv::config::serve_own_origin(cv::config::embedded_web_assets(), text);
  CV_FUZZ_CHECK(reply.status == 200 || reply.status >= 400);
  const std::string key = cv::config::asset_key_for_path(text);
  (void)cv::config::content_type_for(key, text);
  (void)cv::config::looks_like_html(text);
  return 0;
}
