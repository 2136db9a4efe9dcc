#include "platform/linux/tool_render.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <algorithm>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace cv::platform::detail {

namespace {

constexpr unsigned kRtfUp = 0x1;
constexpr unsigned kRtfGateway = 0x2;
constexpr unsigned kAtfCom = 0x2;
constexpr unsigned kAtfPerm = 0x4;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::optional<unsigned long> parse_hex(const std::string& text) {
  std::string_view t = text;
  if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
  if (t.empty() || t.size() > 8) return std::nullopt;
  unsigned long v = 0;
  for (char c : t) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  return v;
}

std::optional<unsigned long> parse_decimal(const std::string& text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  return v;
}

bool is_mac_text(std::string_view mac) {
  if (mac.size() != 17) return false;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const char c = mac[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string json_escape_basic(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

bool matches_interface_script_filter(Ipv4 ip) {
  const unsigned a = ip.octet(0);
  const unsigned b = ip.octet(1);
  return a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

// nmcli -t escapes ":" and "\" in values with a backslash.
std::vector<std::string> nmcli_fields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (c == ':') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

std::optional<Ipv4> default_gateway_from_proc_route(std::string_view text, const std::vector<std::string>& interfaces) {
  std::optional<Ipv4> best;
  unsigned long best_metric = 0;
  for (std::string_view line : lines_of(text)) {
    const auto w = words_of(line);
    if (w.size() < 8 || w[0] == "Iface") continue;
    if (!interfaces.empty() && std::find(interfaces.begin(), interfaces.end(), w[0]) == interfaces.end()) continue;
    const auto dest = parse_hex(w[1]);
    const auto gw = parse_hex(w[2]);
    const auto flags = parse_hex(w[3]);
    const auto mask = parse_hex(w[7]);
    const auto metric = parse_decimal(w[6]);
    if (!dest || !gw || !flags || !mask || !metric) continue;
    if (*dest != 0 || *mask != 0 || (*flags & kRtfUp) == 0 || (*flags & kRtfGateway) == 0 || *gw == 0) continue;
    if (best && *metric >= best_metric) continue;
    // The kernel prints the address in memory order (network order bytes as a little-endian word).
    const auto g = static_cast<std::uint32_t>(*gw);
    best = Ipv4(static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g >> 16),
                static_cast<std::uint8_t>(g >> 24));
    best_metric = *metric;
  }
  return best;
}

std::string render_windows_arp(std::string_view proc_net_arp, const std::vector<InterfaceAddress>& interfaces) {
  struct Entry {
    std::string ip;
    std::string mac;
    bool permanent;
  };
  std::vector<std::string> order;
  std::map<std::string, std::vector<Entry>> by_device;
  for (std::string_view line : lines_of(proc_net_arp)) {
    const auto w = words_of(line);
    if (w.size() < 6 || w[0] == "IP") continue;
    const auto flags = parse_hex(w[2]);
    if (!flags || (*flags & kAtfCom) == 0 || !is_mac_text(w[3]) || w[3] == "00:00:00:00:00:00") continue;
    if (!parse_ipv4(w[0])) continue;
    std::string mac = w[3];
    for (char& c : mac) {
      if (c == ':') c = '-';
    }
    if (by_device.find(w[5]) == by_device.end()) order.push_back(w[5]);
    by_device[w[5]].push_back(Entry{w[0], mac, (*flags & kAtfPerm) != 0});
  }
  if (order.empty()) return "No ARP Entries Found.\r\n";
  std::string out;
  for (const std::string& device : order) {
    std::string ip = "0.0.0.0";
    unsigned index = 0;
    for (const InterfaceAddress& a : interfaces) {
      if (a.name == device) {
        ip = a.ip.to_string();
        index = a.index;
        break;
      }
    }
    char index_hex[16];
    std::snprintf(index_hex, sizeof index_hex, "0x%x", index);
    out += "\r\nInterface: " + ip + " --- " + index_hex + "\r\n";
    out += "  Internet Address      Physical Address      Type\r\n";
    for (const Entry& e : by_device[device]) {
      out += "  " + pad(e.ip, 22) + pad(e.mac, 22) + (e.permanent ? "static" : "dynamic") + "    \r\n";
    }
  }
  return out;
}

bool read_link_kinds(std::string_view datagram, std::map<std::string, std::string>& kinds) {
  // Headers are copied out: the bytes carry no alignment promise here.
  auto attributes = [](std::string_view area, auto&& visit) {
    while (area.size() >= sizeof(rtattr)) {
      rtattr a{};
      std::memcpy(&a, area.data(), sizeof a);
      if (a.rta_len < sizeof a || a.rta_len > area.size()) return;
      visit(a.rta_type, area.substr(RTA_LENGTH(0), a.rta_len - RTA_LENGTH(0)));
      area.remove_prefix(std::min<std::size_t>(RTA_ALIGN(a.rta_len), area.size()));
    }
  };
  auto text_of = [](std::string_view payload) { return std::string(payload.substr(0, payload.find('\0'))); };
  while (datagram.size() >= sizeof(nlmsghdr)) {
    nlmsghdr h{};
    std::memcpy(&h, datagram.data(), sizeof h);
    if (h.nlmsg_len < sizeof h || h.nlmsg_len > datagram.size()) return false;
    if (h.nlmsg_type == NLMSG_DONE || h.nlmsg_type == NLMSG_ERROR) return false;
    if (h.nlmsg_type == RTM_NEWLINK && h.nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
      std::string name;
      std::string kind;
      const std::string_view body =
          datagram.substr(NLMSG_LENGTH(sizeof(ifinfomsg)), h.nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
      attributes(body, [&](unsigned short type, std::string_view payload) {
        if (type == IFLA_IFNAME) name = text_of(payload);
        if (type == IFLA_LINKINFO) {
          attributes(payload, [&](unsigned short inner, std::string_view value) {
            if (inner == IFLA_INFO_KIND) kind = text_of(value);
          });
        }
      });
      if (!name.empty() && !kind.empty()) kinds[name] = kind;
    }
    datagram.remove_prefix(std::min<std::size_t>(NLMSG_ALIGN(h.nlmsg_len), datagram.size()));
  }
  return true;
}

std::set<std::string> default_route_interfaces(std::string_view proc_net_route) {
  std::set<std::string> out;
  for (std::string_view line : lines_of(proc_net_route)) {
    const auto w = words_of(line);
    if (w.size() < 8 || w[0] == "Iface") continue;
    const auto dest = parse_hex(w[1]);
    const auto flags = parse_hex(w[3]);
    const auto mask = parse_hex(w[7]);
    if (dest && flags && mask && *dest == 0 && *mask == 0 && (*flags & kRtfUp) != 0) out.insert(w[0]);
  }
  return out;
}

bool is_virtual_switch(std::string_view kind, bool carries_default_route) {
  return (kind == "bridge" || kind == "openvswitch") && !carries_default_route;
}

std::string render_interface_json(const std::vector<InterfaceAddress>& addresses) {
  std::vector<std::string> objects;
  for (const InterfaceAddress& a : addresses) {
    if (!matches_interface_script_filter(a.ip) || a.virtual_switch) continue;
    objects.push_back("{\"InterfaceAlias\":\"" + json_escape_basic(a.name) + "\",\"IPAddress\":\"" + a.ip.to_string() +
                      "\"}");
  }
  if (objects.empty()) return {};
  if (objects.size() == 1) return objects.front() + "\r\n";
  std::string out = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) out += ',';
    out += objects[i];
  }
  return out + "]\r\n";
}

std::optional<WirelessLink> wireless_from_nmcli(std::string_view devices, std::string_view wifi_list) {
  std::optional<WirelessLink> link;
  for (std::string_view line : lines_of(devices)) {
    const auto f = nmcli_fields(line);
    if (f.size() < 3 || f[1] != "wifi") continue;
    WirelessLink candidate;
    candidate.device = f[0];
    // "connected (externally)" is a link that NetworkManager did not set up itself.
    candidate.connected = f[2] == "connected" || f[2].starts_with("connected (");
    if (!link || (candidate.connected && !link->connected)) link = candidate;
  }
  if (!link) return std::nullopt;
  if (link->connected) {
    for (std::string_view line : lines_of(wifi_list)) {
      const auto f = nmcli_fields(line);
      if (f.size() >= 2 && f[0] == "yes" && !f[1].empty()) {
        link->ssid = f[1];
        break;
      }
    }
  }
  return link;
}

std::optional<std::string> wireless_device_from_iw(std::string_view iw_dev) {
  for (std::string_view line : lines_of(iw_dev)) {
    const auto w = words_of(line);
    if (w.size() == 2 && w[0] == "Interface") return w[1];
  }
  return std::nullopt;
}

WirelessLink wireless_from_iw_link(std::string device, std::string_view link) {
  WirelessLink out;
  out.device = std::move(device);
  for (std::string_view line : lines_of(link)) {
    std::string_view t = line;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
    if (t.starts_with("Connected to ")) out.connected = true;
    if (t.starts_with("SSID: ")) out.ssid = std::string(t.substr(6));
  }
  if (!out.connected) out.ssid.clear();
  return out;
}

std::string render_netsh_wlan(const WirelessLink& link) {
  std::string out = "\r\nThere is 1 interface on the system:\r\n\r\n";
  out += "    Name                   : " + link.device + "\r\n";
  out += "    State                  : " + std::string(link.connected ? "connected" : "disconnected") + "\r\n";
  if (link.connected && !link.ssid.empty()) out += "    SSID                   : " + link.ssid + "\r\n";
  return out;
}

std::optional<Ipv4> first_ipv4_of_getent(std::string_view out) {
  const auto lines = lines_of(out);
  if (lines.empty()) return std::nullopt;
  const auto w = words_of(lines.front());
  if (w.empty()) return std::nullopt;
  return parse_ipv4(w.front());
}

std::string ping_header_line(std::string_view target, std::string_view ip) {
  if (target == ip) return "Pinging " + std::string(ip) + " with 32 bytes of data:\r\n";
  return "Pinging " + std::string(target) + " [" + std::string(ip) + "] with 32 bytes of data:\r\n";
}

namespace {

std::string reply_time(std::chrono::microseconds rtt) {
  const long long ms = rtt.count() / 1000;
  return ms < 1 ? "time<1ms" : "time=" + std::to_string(ms) + "ms";
}

}  // namespace

std::string ping_reply_line(std::string_view ip, std::chrono::microseconds rtt, int ttl) {
  std::string line = "Reply from " + std::string(ip) + ": bytes=32 " + reply_time(rtt);
  if (ttl > 0) line += " TTL=" + std::to_string(ttl);
  return line + "\r\n";
}

std::string ping6_reply_line(std::string_view ip, std::chrono::microseconds rtt) {
  return "Reply from " + std::string(ip) + ": " + reply_time(rtt) + "\r\n";
}

}  // namespace cv::platform::detail
