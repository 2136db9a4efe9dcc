#include "lan/network_info.h"

#include <unordered_set>

#include "common/json.h"
#include "common/text.h"
#include "lan/tool_text.h"

namespace cv::lan {

namespace {

constexpr std::string_view kMiddleDot = " \xC2\xB7 ";
const platform::SocketAddress kRouteProbeTarget{Ipv4(1, 1, 1, 1), 80};
constexpr std::size_t kMaxDottedLength = 15;

std::optional<Ipv4> parse_dotted(std::string_view text) {
  if (text.size() > kMaxDottedLength) return std::nullopt;
  return parse_ipv4(text);
}

std::string prefix_of(Ipv4 ip) {
  return std::to_string(ip.octet(0)) + "." + std::to_string(ip.octet(1)) + "." + std::to_string(ip.octet(2));
}

std::string string_member(const Json& element, const char* key) {
  if (!element.is_object()) return {};
  const auto it = element.find(key);
  if (it == element.end() || !it->is_string()) return {};
  return trim_ws(it->get<std::string>());
}

}  // namespace

std::vector<std::string> interface_command() {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", std::string(kInterfaceScript)};
}

std::string local_ipv4(platform::Network& net) {
  auto socket = net.open_udp();
  if (!socket) return {};
  if (!(*socket)->bind(platform::SocketAddress{Ipv4(0), 0})) return {};
  if (!(*socket)->connect(kRouteProbeTarget)) return {};
  auto local = (*socket)->local_address();
  if (!local || local->ip.value == 0) return {};
  return local->ip.to_string();
}

std::string local_ipv4() { return local_ipv4(platform::system_network()); }

bool is_private_ipv4(Ipv4 ip) { return is_private_range(ip); }

bool same_site_ipv4(std::string_view host, std::string_view interface_ip) {
  const std::optional<Ipv4> h = parse_ipv4(trim_ws(host));
  if (!h) return false;
  const std::optional<Ipv4> i = parse_ipv4(trim_ws(interface_ip));
  if (!i) return true;
  if (!is_private_ipv4(*i)) return true;
  return h->octet(0) == i->octet(0) && h->octet(1) == i->octet(1) && h->octet(2) == i->octet(2);
}

WlanState parse_wlan_output(std::string_view out_bytes) {
  WlanState state;
  const std::string out = utf8_lossy(out_bytes);
  for (std::string_view line : split_lines(out)) {
    const std::string t = trim_ws(line);
    const std::string l = to_lower_full(t);
    if (l.starts_with("state")) {
      if (l.find("connected") != std::string::npos && l.find("disconnected") == std::string::npos) {
        state.connected = true;
      }
      continue;
    }
    if (l.starts_with("ssid")) {
      const std::size_t colon = t.find(':');
      if (colon == std::string::npos) continue;
      std::string value = trim_ws(std::string_view(t).substr(colon + 1));
      if (!value.empty()) state.ssid = std::move(value);
    }
  }
  return state;
}

NetworkInfo summarize_network(std::string_view lan_ip, const std::optional<WlanState>& wlan,
                              std::optional<Ipv4> gateway) {
  NetworkInfo info;
  info.lan_ip = std::string(lan_ip);
  std::string masked;
  if (const std::optional<Ipv4> ip = parse_ipv4(trim_ws(lan_ip))) {
    info.subnet = prefix_of(*ip) + ".0/24";
    masked = prefix_of(*ip) + ".x";
    if (gateway && gateway->value != 0) info.gateway = gateway->to_string();
  }
  info.interface_kind = "LAN";
  if (wlan && wlan->connected && !wlan->ssid.empty()) {
    info.interface_kind = "Wi-Fi";
    info.network_name = wlan->ssid;
  } else if (!masked.empty()) {
    info.network_name = info.interface_kind + std::string(kMiddleDot) + masked;
  } else {
    info.network_name = "Local LAN";
  }
  info.ssid_redacted = false;
  return info;
}

NetworkInfo network_info(const LanSeams& seams) {
  const std::string lan_ip = local_ipv4(*seams.net);
  std::optional<WlanState> wlan;
  platform::ProcessOptions options;
  options.timeout = kWlanToolTimeout;
  Result<platform::ProcessOutput> run = seams.tools->run(kWlanCommand, options);
  if (run.ok() && run->success()) wlan = parse_wlan_output(run->out);
  std::optional<Ipv4> gateway;
  if (const std::optional<Ipv4> local = parse_ipv4(lan_ip)) gateway = seams.net->default_gateway(*local);
  return summarize_network(lan_ip, wlan, gateway);
}

std::vector<PrivateInterface> parse_interface_output(std::string_view out) {
  std::vector<PrivateInterface> list;
  Result<Json> parsed = parse_lenient(utf8_lossy(out));
  if (!parsed.ok()) return list;
  std::vector<Json> elements;
  if (parsed->is_object()) {
    elements.push_back(*parsed);
  } else if (parsed->is_array()) {
    elements.assign(parsed->begin(), parsed->end());
  }
  std::unordered_set<std::string> prefixes;
  for (const Json& element : elements) {
    std::string alias = string_member(element, "InterfaceAlias");
    std::string ip_text = string_member(element, "IPAddress");
    if (ip_text.empty()) continue;
    const std::string lowered = to_lower_full(alias);
    if (lowered.find("loopback") != std::string::npos || lowered.find("vethernet") != std::string::npos ||
        lowered.find("tailscale") != std::string::npos) {
      continue;
    }
    const std::optional<Ipv4> ip = parse_dotted(ip_text);
    if (!ip) continue;
    std::string prefix = prefix_of(*ip);
    if (!prefixes.insert(prefix).second) continue;
    PrivateInterface entry;
    entry.network_label = alias.empty() ? "Local Network" + std::string(kMiddleDot) + prefix + ".0/24"
                                        : alias + std::string(kMiddleDot) + prefix + ".0/24";
    entry.alias = std::move(alias);
    entry.ip = std::move(ip_text);
    entry.prefix = std::move(prefix);
    entry.transport = "lan";
    list.push_back(std::move(entry));
  }
  return list;
}

std::optional<PrivateInterface> fallback_interface(const NetworkInfo& info) {
  if (info.lan_ip.empty()) return std::nullopt;
  const std::optional<Ipv4> ip = parse_dotted(info.lan_ip);
  if (!ip) return std::nullopt;
  PrivateInterface entry;
  entry.ip = info.lan_ip;
  entry.prefix = prefix_of(*ip);
  if (iequals_ascii(info.interface_kind, "Wi-Fi")) {
    entry.transport = "wifi";
    entry.network_label = !info.network_name.empty() && !info.ssid_redacted
                              ? "Wi-Fi" + std::string(kMiddleDot) + info.network_name
                              : "Wi-Fi" + std::string(kMiddleDot) + entry.prefix + ".0/24";
  } else {
    entry.transport = "wired";
    entry.network_label = "Wired" + std::string(kMiddleDot) + entry.prefix + ".0/24";
  }
  return entry;
}

std::vector<PrivateInterface> list_private_interfaces(const NetworkInfo& info, const LanSeams& seams) {
  std::vector<PrivateInterface> list;
  platform::ProcessOptions options;
  options.timeout = kInterfaceToolTimeout;
  Result<platform::ProcessOutput> run = seams.tools->run(interface_command(), options);
  if (run.ok() && run->success()) list = parse_interface_output(run->out);
  if (list.empty()) {
    if (std::optional<PrivateInterface> fallback = fallback_interface(info)) list.push_back(std::move(*fallback));
  }
  return list;
}

}  // namespace cv::lan
