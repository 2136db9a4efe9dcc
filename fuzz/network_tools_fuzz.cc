// The Wi-Fi interface listing and the private-interface list.
#include <set>

#include "fuzz_input.h"
#include "lan/network_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 2);
  const cv::lan::WlanState wlan = cv::lan::parse_wlan_output(parts[0]);
  (void)cv::lan::summarize_network("192.168.1.20", wlan, cv::parse_ipv4("192.168.1.1"));
  std::set<std::string> prefixes;
  for (const auto& iface : cv::lan::parse_interface_output(parts[1])) {
    // One entry per /24.
    CV_FUZZ_CHECK(prefixes.insert(iface.prefix).second);
    CV_FUZZ_CHECK(!iface.ip.empty());
  }
  return 0;
}
