#include "lan/device_lists.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "common/ipv4.h"
#include "common/json.h"
#include "common/text.h"
#include "lan/classify.h"

namespace cv::lan {
namespace {

constexpr std::string_view kUsbHubNames[] = {"root hub", "host controller", "composite device", "generic usb hub"};

// The whole output must be one JSON value; anything else is no list.
std::optional<Json> one_json_value(std::string_view output) {
  auto parsed = parse_lenient(output);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// A device query prints one object for one device and an array for more.
std::vector<Json> pnp_items(std::string_view output) {
  auto value = one_json_value(output);
  if (!value) return {};
  if (value->is_object()) return {std::move(*value)};
  if (value->is_array()) return value->get<std::vector<Json>>();
  return {};
}

// A member that is missing or not a string counts as empty.
std::string string_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> optional_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string strip_trailing_dots(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

LanDevice list_record(std::string addr, std::string name, std::string vendor, std::string type, std::string service,
                      const char* transport, const char* label, std::optional<bool> connected) {
  LanDevice d;
  d.addr = std::move(addr);
  d.name = std::move(name);
  d.vendor = std::move(vendor);
  d.device_type = std::move(type);
  d.services = {std::move(service)};
  d.transport = transport;
  d.transports = {transport};
  d.network_label = label;
  d.name_source = transport;
  d.connected = connected;
  return d;
}

bool is_usb_infrastructure(std::string_view lower_name) {
  for (std::string_view hub : kUsbHubNames) {
    if (lower_name.find(hub) != std::string_view::npos) return true;
  }
  return false;
}

// The tools answer within a second or two; the bound keeps a stuck tool or
// daemon (bluetoothctl waits for bluetoothd without end) from holding up
// the whole scan.
constexpr std::chrono::milliseconds kDeviceToolTimeLimit{10'000};

std::string tool_output(platform::ProcessRunner& tools, const std::vector<std::string>& argv) {
  platform::ProcessOptions options;
  options.timeout = kDeviceToolTimeLimit;
  auto run = tools.run(argv, options);
  if (!run || !run->success()) return {};
  return std::move(run->out);
}

}  // namespace

const std::string_view kUsbDeviceScript =
    "Get-PnpDevice -Class USB,Ports -Status OK -ErrorAction SilentlyContinue | Select-Object "
    "FriendlyName,InstanceId,Manufacturer | ConvertTo-Json -Compress";
const std::string_view kBluetoothDeviceScript =
    "Get-PnpDevice -Class Bluetooth -ErrorAction SilentlyContinue | Where-Object { $_.FriendlyName -and "
    "$_.FriendlyName -notmatch 'Radio|Adapter|Enumerator|Protocol|Transport|RFCOMM' } | Select-Object "
    "FriendlyName,InstanceId,Status | ConvertTo-Json -Compress";

std::vector<LanDevice> usb_devices_from_json(std::string_view tool_output) {
  std::vector<LanDevice> out;
  std::set<std::string> taken;
  for (const Json& item : pnp_items(tool_output)) {
    std::string name = trim_ws(string_member(item, "FriendlyName"));
    if (name.empty()) continue;
    const std::string lower = to_lower_full(name);
    if (is_usb_infrastructure(lower) || !taken.insert(lower).second) continue;
    const std::string id = trim_ws(string_member(item, "InstanceId"));
    std::string vendor = trim_ws(string_member(item, "Manufacturer"));
    if (vendor.empty()) vendor = "USB Device";
    LanDevice d =
        list_record("usb://" + (id.empty() ? name : id), name, std::move(vendor), "usb", "USB", "usb", "USB", true);
    d.category = "usb";
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<LanDevice> bluetooth_devices_from_json(std::string_view tool_output) {
  std::vector<LanDevice> out;
  std::set<std::string> taken;
  for (const Json& item : pnp_items(tool_output)) {
    std::string name = trim_ws(string_member(item, "FriendlyName"));
    if (name.empty() || !taken.insert(to_lower_full(name)).second) continue;
    const std::string id = trim_ws(string_member(item, "InstanceId"));
    const std::string status = string_member(item, "Status");
    const bool connected = status.size() == 2 && iequals_ascii(status, "OK");
    LanDevice d = list_record("bt://" + (id.empty() ? name : id), name, "Bluetooth", "bluetooth",
                              connected ? "Connected" : "Paired", "bluetooth", "Bluetooth", connected);
    d.category = "bluetooth";
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<LanDevice> tailscale_peers_from_json(std::string_view tool_output) {
  std::vector<LanDevice> out;
  auto value = one_json_value(tool_output);
  if (!value || !value->is_object()) return out;
  auto peers = value->find("Peer");
  if (peers == value->end() || !peers->is_object()) return out;
  // Objects keep their keys sorted, so this walks the peers in key order.
  for (const auto& [key, peer] : peers->items()) {
    if (!peer.is_object()) continue;
    auto ips = peer.find("TailscaleIPs");
    if (ips == peer.end() || !ips->is_array()) continue;
    std::string addr;
    for (const Json& ip : *ips) {
      if (ip.is_string() && parse_ipv4(ip.get<std::string>())) {
        addr = ip.get<std::string>();
        break;
      }
    }
    if (addr.empty()) continue;
    const auto host_name = optional_string(peer, "HostName");
    const auto dns_name = optional_string(peer, "DNSName");
    std::string name = host_name && !host_name->empty() ? *host_name : dns_name ? *dns_name : addr;
    name = strip_trailing_dots(std::move(name));
    const std::string os = optional_string(peer, "OS").value_or("");
    auto online_it = peer.find("Online");
    const bool online = online_it != peer.end() && online_it->is_boolean() && online_it->get<bool>();
    const std::string lower_os = to_lower_full(os);
    auto has = [&](const char* word) { return lower_os.find(word) != std::string::npos; };
    const char* type = has("ios") || has("android") ? "phone" : has("mac") || has("win") ? "computer" : "linux-host";
    LanDevice d = list_record(addr, std::move(name), os.empty() ? "Tailscale" : "Tailscale (" + os + ")", type,
                              online ? "Tailscale" : "Tailscale (Offline)", "tailscale", "Tailscale", online);
    d.hostname = strip_trailing_dots(dns_name.value_or(""));
    d.model = os;
    d.category = device_category(d.device_type, d.transport);
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::string> usb_device_command() {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", std::string(kUsbDeviceScript)};
}

std::vector<std::string> bluetooth_device_command() {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", std::string(kBluetoothDeviceScript)};
}

std::vector<std::string> tailscale_status_command() { return {"tailscale", "status", "--json"}; }

std::vector<LanDevice> list_usb_devices(platform::ProcessRunner& tools) {
  return usb_devices_from_json(tool_output(tools, usb_device_command()));
}

std::vector<LanDevice> list_bluetooth_devices(platform::ProcessRunner& tools) {
  return bluetooth_devices_from_json(tool_output(tools, bluetooth_device_command()));
}

std::vector<LanDevice> list_tailscale_peers(platform::ProcessRunner& tools) {
  return tailscale_peers_from_json(tool_output(tools, tailscale_status_command()));
}

}  // namespace cv::lan
