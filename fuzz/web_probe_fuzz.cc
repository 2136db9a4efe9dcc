// Web-console probe replies.
#include "common/text.h"
#include "fuzz_input.h"
#include "lan/web_probe_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cv::lan::PageFacts facts = cv::lan::parse_page_reply(cv::fuzz::as_text(data, size));
  CV_FUZZ_CHECK(cv::count_code_points(facts.title) <= 80);
  (void)cv::lan::collapse_white_space(cv::fuzz::as_text(data, size));
  return 0;
}
