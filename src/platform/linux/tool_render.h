// The pure halves of the tool stand-ins: reading what Linux reports and
// printing it in the layout of the Windows tool it stands in for. Internal
// to the platform layer; tested with fixtures.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/ipv4.h"

namespace cv::platform::detail {

struct InterfaceAddress {
  std::string name;  // "eth0"
  Ipv4 ip;
  unsigned index = 0;  // interface index
  // A switch for guests and containers (docker0, virbr0), not a network of
  // the computer's own; see is_virtual_switch.
  bool virtual_switch = false;
};

// The kernel's kind of each link ("bridge", "veth", "openvswitch"; links
// without one are absent) from the replies to an RTM_GETLINK dump, one
// datagram at a time. False once the dump's end (or an error) was read.
bool read_link_kinds(std::string_view datagram, std::map<std::string, std::string>& kinds);

// The devices of /proc/net/route's up default routes.
std::set<std::string> default_route_interfaces(std::string_view proc_net_route);

// A link of a switching kind (a Linux bridge or an Open vSwitch port) that
// carries no default route: a virtual switch. A bridge with the default
// route is the computer's own network (bridged networking on a host of
// virtual machines).
bool is_virtual_switch(std::string_view kind, bool carries_default_route);

// Next hop of the up default route of /proc/net/route through one of
// `interfaces` (the devices that hold the local address; empty: any
// device) with the lowest metric; the first such line among equals.
std::optional<Ipv4> default_gateway_from_proc_route(std::string_view text,
                                                    const std::vector<std::string>& interfaces = {});

// /proc/net/arp as "arp -a" prints it on Windows: one section per device
// ("Interface: <ip> --- 0x<index>"), a heading line, then one line per
// complete entry (address, hyphenated MAC, "dynamic" or "static").
// Incomplete entries (no ATF_COM flag) are left out, as Windows does.
std::string render_windows_arp(std::string_view proc_net_arp, const std::vector<InterfaceAddress>& interfaces);

// What the Get-NetIPAddress script prints for these addresses: those of
// 10/8, 192.168/16 and 172.16/12 that are not on a virtual switch (the
// Windows list's filter drops those adapters by their vEthernet names), as
// compact JSON; one object for one address, an array for several, nothing
// for none.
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
