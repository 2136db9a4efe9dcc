// Where the computer sits on the local network.
//
// All of these block (tools, sockets) and keep no state; they may run on
// any thread but not on the main thread or an async worker.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ipv4.h"
#include "lan/lan_seams.h"

namespace cv::lan {

struct NetworkInfo {
  std::string lan_ip;          // local_ipv4(), or empty
  std::string subnet;          // "a.b.c.0/24", or empty
  std::string gateway;         // the default gateway's dotted IPv4, or empty
  std::string interface_kind;  // "Wi-Fi" or "LAN"
  std::string network_name;    // SSID, "LAN · a.b.c.x", or "Local LAN"
  bool ssid_redacted = false;
  bool operator==(const NetworkInfo&) const = default;
};

struct PrivateInterface {
  std::string alias;
  std::string ip;
  std::string prefix;     // "a.b.c"
  std::string transport;  // "lan"; "wifi" or "wired" for the fallback entry
  std::string network_label;
  bool operator==(const PrivateInterface&) const = default;
};

inline const std::vector<std::string> kWlanCommand = {"netsh", "wlan", "show", "interfaces"};
inline constexpr std::chrono::milliseconds kWlanToolTimeout{10000};
inline constexpr std::string_view kInterfaceScript =
    "Get-NetIPAddress -AddressFamily IPv4 -ErrorAction SilentlyContinue | Where-Object { $_.IPAddress -match "
    "'^(10\\.|192\\.168\\.|172\\.(1[6-9]|2[0-9]|3[0-1])\\.)' } | Select-Object InterfaceAlias,IPAddress | "
    "ConvertTo-Json -Compress";
std::vector<std::string> interface_command();
inline constexpr std::chrono::milliseconds kInterfaceToolTimeout{20000};

// The address a UDP socket connected to 1.1.1.1:80 gets (nothing is sent);
// empty when there is no route.
std::string local_ipv4(platform::Network& net);
std::string local_ipv4();

// The summary. `gateway` is the next hop of the default route of the
// interface that holds lan_ip (Network::default_gateway) when lan_ip was
// found, else empty.
NetworkInfo network_info(const LanSeams& seams = default_lan_seams());

// The private interfaces, one per /24, or the one fallback entry made from `info`.
std::vector<PrivateInterface> list_private_interfaces(const NetworkInfo& info,
                                                      const LanSeams& seams = default_lan_seams());

// 10/8, 172.16/12, 192.168/16, 100.64/10.
bool is_private_ipv4(Ipv4 ip);

// Whether host address text `host` belongs to the network of the interface
// address text `interface_ip` (same /24 when that one is private).
bool same_site_ipv4(std::string_view host, std::string_view interface_ip);

// Pure parts, tested by fixtures.
struct WlanState {
  bool connected = false;
  std::string ssid;  // last non-empty SSID line
};
WlanState parse_wlan_output(std::string_view out);
NetworkInfo summarize_network(std::string_view lan_ip, const std::optional<WlanState>& wlan,
                              std::optional<Ipv4> gateway);
std::vector<PrivateInterface> parse_interface_output(std::string_view out);
std::optional<PrivateInterface> fallback_interface(const NetworkInfo& info);

}  // namespace cv::lan
