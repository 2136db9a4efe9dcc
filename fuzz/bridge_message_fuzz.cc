// The relay's messages as the window's bridge reads them: every message
// gives a call or an error text for the page, never a crash.
#include "framework/bridge.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  auto call = cv::fw::read_relay_message(text, "main");
  if (call) {
    CV_FUZZ_CHECK(call->window_label == "main");
  } else {
    // The page's call rejects with this text: there always is one.
    CV_FUZZ_CHECK(!call.message().empty());
  }
  (void)cv::fw::reply_wire(call.ok(), call ? call->command : call.message());
  return 0;
}
