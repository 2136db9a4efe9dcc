#include "lan/scan_merge.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "lan/classify.h"
#include "lan/mac_vendor.h"

namespace cv::lan {
namespace {

constexpr std::size_t kNormalizedMacLength = 17;
constexpr int kNamedScore = 10;
constexpr int kServiceScore = 3;
constexpr int kOpenPortScore = 1;
constexpr std::size_t kDottedIpv4MaxLength = 15;

const PrivateInterface* first_interface_on_site(std::string_view addr,
                                                const std::vector<PrivateInterface>& interfaces) {
  for (const auto& iface : interfaces) {
    if (same_site_ipv4(addr, iface.ip)) return &iface;
  }
  return nullptr;
}

LanDevice* find_by_addr(std::vector<LanDevice>& devices, std::string_view addr) {
  for (auto& d : devices) {
    if (d.addr == addr) return &d;
  }
  return nullptr;
}

// A name that a better source may replace.
bool name_is_replaceable(const LanDevice& d) {
  return lacks_real_name(d) || d.name_source == "arp" || d.name_source == "vendor-guess";
}

bool is_generic_type(const LanDevice& d) { return d.device_type == "host" || d.device_type == "network-device"; }

bool is_placeholder_title(std::string_view title) {
  return iequals_ascii(title, "index") || iequals_ascii(title, "login") || iequals_ascii(title, "home");
}

int duplicate_score(const LanDevice& d) {
  return (lacks_real_name(d) ? 0 : kNamedScore) + kServiceScore * static_cast<int>(d.services.size()) +
         kOpenPortScore * static_cast<int>(d.open_ports.size());
}

}  // namespace

std::vector<LanDevice> filter_arp_by_site(std::vector<LanDevice> arp_records,
                                          const std::vector<PrivateInterface>& interfaces) {
  if (interfaces.empty()) return arp_records;
  std::vector<LanDevice> kept;
  for (auto& record : arp_records) {
    const PrivateInterface* iface = first_interface_on_site(record.addr, interfaces);
    if (!iface) continue;
    record.network_label = iface->network_label;
    kept.push_back(std::move(record));
  }
  return kept;
}

void add_ping_responders(std::vector<LanDevice>& devices, TakenAddresses& taken, const std::vector<Ipv4>& responders,
                         std::string_view gateway, const std::vector<PrivateInterface>& interfaces) {
  for (Ipv4 ip : responders) {
    std::string addr = ip.to_string();
    if (!taken.insert(addr).second) continue;
    LanDevice d = make_lan_host(addr);
    d.device_type = !gateway.empty() && gateway == addr ? "router" : "host";
    d.category = device_category(d.device_type, "lan");
    if (const PrivateInterface* iface = first_interface_on_site(addr, interfaces)) {
      d.network_label = iface->network_label;
    }
    d.name_source = "ip";
    devices.push_back(std::move(d));
  }
}

void merge_ssdp(std::vector<LanDevice>& devices, const std::map<std::string, UpnpInfo>& upnp) {
  for (const auto& [addr, info] : upnp) {
    LanDevice* d = find_by_addr(devices, addr);
    if (!d) continue;
    if (!info.friendly_name.empty() && name_is_replaceable(*d)) {
      d->name = info.friendly_name;
      d->name_source = "ssdp";
    }
    if (d->model.empty() && !info.model_name.empty()) d->model = info.model_name;
    if ((d->vendor.empty() || d->vendor == kRandomizedMacVendor) && !info.manufacturer.empty()) {
      d->vendor = info.manufacturer;
    }
    if (is_generic_type(*d)) {
      d->device_type = classify_device_type(d->addr, d->name + " " + info.model_name, d->vendor, d->open_ports);
    }
  }
}

bool lacks_real_name(const LanDevice& device) { return device.name.empty() || device.name == device.addr; }

std::vector<std::string> addresses_to_name(const std::vector<LanDevice>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) {
    if (lacks_real_name(d)) out.push_back(d.addr);
  }
  return out;
}

void merge_looked_up_names(std::vector<LanDevice>& devices, const std::map<std::string, std::string>& netbios,
                           const std::map<std::string, std::string>& ptr) {
  for (auto& d : devices) {
    if (!lacks_real_name(d)) continue;
    if (auto it = netbios.find(d.addr); it != netbios.end()) {
      d.name = it->second;
      d.name_source = "netbios";
    } else if (auto p = ptr.find(d.addr); p != ptr.end()) {
      d.name = p->second;
      d.name_source = "dns-ptr";
    }
  }
}

std::vector<WebProbeInput> web_probe_targets(const std::vector<LanDevice>& devices) {
  std::vector<WebProbeInput> targets;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const std::string& addr = devices[i].addr;
    if (addr.size() > kDottedIpv4MaxLength || !parse_ipv4(addr)) continue;
    targets.push_back({std::vector<std::uint16_t>(kWebProbePorts.begin(), kWebProbePorts.end()), addr, i});
  }
  return targets;
}

void merge_web_probes(std::vector<LanDevice>& devices, const std::vector<WebProbe>& probes) {
  for (const WebProbe& probe : probes) {
    if (probe.key >= devices.size()) continue;
    LanDevice& d = devices[probe.key];
    for (std::uint16_t port : probe.open_ports) {
      if (std::find(d.open_ports.begin(), d.open_ports.end(), port) == d.open_ports.end()) d.open_ports.push_back(port);
    }
    if (d.admin_url.empty() && !probe.admin_url.empty()) d.admin_url = probe.admin_url;
    if (!probe.title.empty() && !is_placeholder_title(probe.title) && name_is_replaceable(d)) {
      d.name = probe.title;
      d.name_source = "http-title";
    }
    if (d.model.empty() && !probe.server.empty()) d.model = probe.server;
  }
}

void remove_mac_duplicates(std::vector<LanDevice>& devices) {
  struct Best {
    int score;
    std::size_t position;
  };
  std::unordered_map<std::string, Best> best;
  std::vector<std::string> macs(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    macs[i] = normalize_mac(devices[i].mac);
    if (macs[i].size() != kNormalizedMacLength) continue;
    const int score = duplicate_score(devices[i]);
    auto [it, inserted] = best.try_emplace(macs[i], Best{score, i});
    if (!inserted && score > it->second.score) it->second = {score, i};
  }
  std::vector<LanDevice> kept;
  kept.reserve(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (macs[i].size() == kNormalizedMacLength && best.at(macs[i]).position != i) continue;
    kept.push_back(std::move(devices[i]));
  }
  devices = std::move(kept);
}

void final_pass(std::vector<LanDevice>& devices, std::string_view gateway) {
  for (auto& d : devices) {
    label_services(d);
    if (d.name.empty()) fallback_device_name(d, gateway);
    if (is_generic_type(d)) d.device_type = classify_device_type(d.addr, d.name, d.vendor, d.open_ports);
    d.category = device_category(d.device_type, d.transport);
  }
}

void append_device_lists(std::vector<LanDevice>& devices, TakenAddresses& taken, std::vector<LanDevice> tailscale,
                         std::vector<LanDevice> usb, std::vector<LanDevice> bluetooth) {
  for (auto* list : {&tailscale, &usb, &bluetooth}) {
    for (auto& d : *list) {
      if (!taken.insert(d.addr).second) continue;
      devices.push_back(std::move(d));
    }
  }
}

}  // namespace cv::lan
