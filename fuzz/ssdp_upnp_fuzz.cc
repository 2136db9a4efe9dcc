// SSDP search replies and UPnP device descriptions.
#include "fuzz_input.h"
#include "lan/ssdp_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  if (auto location = cv::lan::parse_ssdp_location(text)) {
    CV_FUZZ_CHECK(location->starts_with("http://"));
    if (auto target = cv::lan::parse_description_address(*location)) {
      const std::string request = cv::lan::build_description_request(*target);
      CV_FUZZ_CHECK(request.starts_with("GET /"));
    }
  }
  (void)cv::lan::parse_description_address(text);
  (void)cv::lan::upnp_info_from_reply(text);
  (void)cv::lan::extract_tag_text(text, "friendlyName");
  return 0;
}
