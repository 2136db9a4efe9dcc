// The merge rules of one LAN scan: how the sources' findings become one
// list of devices. Pure; run_lan_scan (lan_scan.h) gathers the sources and
// calls these in order. Records are found by address with linear walks; the
// taken-address set is a hash set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/ipv4.h"
#include "lan/lan_device.h"
#include "lan/network_info.h"
#include "lan/ssdp_messages.h"
#include "lan/web_probe.h"

namespace cv::lan {

using TakenAddresses = std::unordered_set<std::string>;

// The ARP records that passed the site filter, each with the label of the
// first interface on its site (with no interfaces, all of them, unlabelled).
std::vector<LanDevice> filter_arp_by_site(std::vector<LanDevice> arp_records,
                                          const std::vector<PrivateInterface>& interfaces);

// Appends a record for every responder not yet taken ("router" at the
// gateway, else "host"), adding it to `taken`.
void add_ping_responders(std::vector<LanDevice>& devices, TakenAddresses& taken, const std::vector<Ipv4>& responders,
                         std::string_view gateway, const std::vector<PrivateInterface>& interfaces);

// Names, models and vendors from the UPnP descriptions; never adds a device.
void merge_ssdp(std::vector<LanDevice>& devices, const std::map<std::string, UpnpInfo>& upnp);

// True when the record's name is empty or only its address.
bool lacks_real_name(const LanDevice& device);

// The addresses whose name is empty or equals the address, in list order.
std::vector<std::string> addresses_to_name(const std::vector<LanDevice>& devices);

// NetBIOS names first, then PTR names, for the records still unnamed.
void merge_looked_up_names(std::vector<LanDevice>& devices, const std::map<std::string, std::string>& netbios,
                           const std::map<std::string, std::string>& ptr);

// The records the web probe looks at: those whose address is dotted IPv4.
// Each input's key is the record's position.
std::vector<WebProbeInput> web_probe_targets(const std::vector<LanDevice>& devices);

// Ports, console, title as name and Server header as model, by key.
void merge_web_probes(std::vector<LanDevice>& devices, const std::vector<WebProbe>& probes);

// Of the records sharing a full MAC address, the best-scored one stays (the
// earlier on a tie); the others go. Order is kept.
void remove_mac_duplicates(std::vector<LanDevice>& devices);

// Services, fallback names, the type of still-generic records, categories.
void final_pass(std::vector<LanDevice>& devices, std::string_view gateway);

// Appends Tailscale, USB and Bluetooth records whose address is not taken.
void append_device_lists(std::vector<LanDevice>& devices, TakenAddresses& taken, std::vector<LanDevice> tailscale,
                         std::vector<LanDevice> usb, std::vector<LanDevice> bluetooth);

}  // namespace cv::lan
