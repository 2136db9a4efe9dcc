// The USB, Bluetooth and Tailscale device lists as their tools print them.
#include "fuzz_input.h"
#include "lan/device_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  (void)cv::lan::usb_devices_from_json(text);
  (void)cv::lan::bluetooth_devices_from_json(text);
  (void)cv::lan::tailscale_peers_from_json(text);
  return 0;
}
