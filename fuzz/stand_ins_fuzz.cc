// The tool stand-ins: what Linux reports, read and printed in the layout of
// the Windows tool, and that print read back by the specified readers.
#include <map>

#include "fuzz_input.h"
#include "lan/arp_table.h"
#include "lan/device_lists.h"
#include "lan/network_info.h"
#include "platform/linux/device_lists.h"
#include "platform/linux/tool_render.h"

namespace detail = cv::platform::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 3);
  (void)detail::default_gateway_from_proc_route(parts[0]);
  (void)detail::default_gateway_from_proc_route(parts[0], {"eth0"});
  (void)detail::default_route_interfaces(parts[0]);
  // The whole input as one datagram of the link dump (it holds NUL bytes).
  std::map<std::string, std::string> kinds;
  (void)detail::read_link_kinds(cv::fuzz::as_text(data, size), kinds);
  (void)detail::first_ipv4_of_getent(parts[0]);

  const std::vector<detail::InterfaceAddress> interfaces = {{"eth0", cv::parse_ipv4("192.168.1.20").value(), 2},
                                                            {"wlan0", cv::parse_ipv4("10.0.0.5").value(), 3}};
  const std::string arp = detail::render_windows_arp(parts[0], interfaces);
  (void)cv::lan::parse_arp_output(arp, "", 0);

  if (auto link = detail::wireless_from_nmcli(parts[1], parts[2])) {
    (void)cv::lan::parse_wlan_output(detail::render_netsh_wlan(*link));
  }
  if (auto device = detail::wireless_device_from_iw(parts[1])) {
    (void)cv::lan::parse_wlan_output(detail::render_netsh_wlan(detail::wireless_from_iw_link(*device, parts[2])));
  }

  // The stand-in writes JSON (nothing at all for no device, as the tool
  // does); the specified reader must take every bit of it.
  const std::string bluetooth = cv::platform::bluetooth_pnp_json(parts[1], parts[2]);
  CV_FUZZ_CHECK(bluetooth.empty() || cv::parse_strict(bluetooth).ok());
  (void)cv::lan::bluetooth_devices_from_json(bluetooth);
  CV_FUZZ_CHECK(cv::parse_strict(detail::render_interface_json(interfaces)).ok());
  return 0;
}
