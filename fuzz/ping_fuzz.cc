// The ping tool's output and start errors, and the line and word splitting
// that the tool readers share.
#include <cmath>

#include "fuzz_input.h"
#include "lan/ping_output.h"
#include "lan/tool_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 2);
  const cv::lan::PingOutputFacts facts = cv::lan::read_ping_output(parts[0], parts[1]);
  if (facts.reply_latency_ms) {
    CV_FUZZ_CHECK(std::isfinite(*facts.reply_latency_ms));
    (void)cv::lan::format_latency(*facts.reply_latency_ms);
  }
  (void)cv::json_compact(cv::lan::ping_unreachable_reply(facts));
  (void)cv::lan::read_ping_start_error(parts[1]);
  for (std::string_view word : cv::lan::split_whitespace(parts[0])) CV_FUZZ_CHECK(!word.empty());
  return 0;
}
