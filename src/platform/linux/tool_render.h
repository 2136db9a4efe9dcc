// The pure halves of the tool stand-ins: reading what Linux reports and
// printing it in the layout of the Windows tool it stands in for. Internal
// to the platform layer; tested with fixtures.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ipv4.h"

namespace cv::platform::detail {

struct InterfaceAddress {
  std::string name;  // "eth0"
  Ipv4 ip;
  unsigned index = 0;  // interface index
};

// Next hop of the first up default route of /proc/net/route.
std::optional<Ipv4> default_gateway_from_proc_route(std::string_view text);

// /proc/net/arp as "arp -a" prints it on Windows: one section per device
// ("Interface: <ip> --- 0x<index>"), a heading line, then one line per
// complete entry (address, hyphenated MAC, "dynamic" or "static").
// Incomplete entries (no ATF_COM flag) are left out, as Windows does.
std::string render_windows_arp(std::string_view proc_net_arp, const std::vector<InterfaceAddress>& interfaces);

// What the Get-NetIPAddress script prints for these addresses: those of
// 10/8, 192.168/16 and 172.16/12, as compact JSON; one object for one
// address, an array for several, nothing for none.
std::string render_interface_json(const std::vector<InterfaceAddress>& addresses);

// "netsh wlan show interfaces" from what nmcli or iw tell. nullopt when the
// tool's output names no wireless device.
struct WirelessLink {
  std::string device;
  bool connected = false;
  std::string ssid;
};
// `nmcli -t -f DEVICE,TYPE,STATE,CONNECTION device` and
// `nmcli -t -f ACTIVE,SSID device wifi list --rescan no`.
std::optional<WirelessLink> wireless_from_nmcli(std::string_view devices, std::string_view wifi_list);
// `iw dev` and `iw dev <device> link`.
std::optional<std::string> wireless_device_from_iw(std::string_view iw_dev);
WirelessLink wireless_from_iw_link(std::string device, std::string_view link);
std::string render_netsh_wlan(const WirelessLink& link);

// The first address that "getent ahostsv4 <name>" printed ("10.0.0.2
// STREAM nas" ...), or nullopt.
std::optional<Ipv4> first_ipv4_of_getent(std::string_view out);

// Lines of the Windows "ping" for one echo request.
std::string ping_header_line(std::string_view target, std::string_view ip);
// `ttl` 0: not known, left out.
std::string ping_reply_line(std::string_view ip, std::chrono::microseconds rtt, int ttl);
// The IPv6 form, which shows neither the size nor a TTL.
std::string ping6_reply_line(std::string_view ip, std::chrono::microseconds rtt);

}  // namespace cv::platform::detail
