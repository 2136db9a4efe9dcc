// NetBIOS node-status replies.
#include "fuzz_input.h"
#include "lan/netbios_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)cv::lan::parse_node_status_reply(cv::fuzz::as_text(data, size));
  return 0;
}
