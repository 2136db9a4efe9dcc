// LanDevice: one device a LAN scan found, and its two JSON forms.
//
// The page's scan reply writes the list as an array whose members keep the
// declaration order below (lan_devices_json). The relay builds one generic
// JSON object per record (lan_device_object), whose keys go out in ascending
// byte order like every generic object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace cv::lan {

struct LanDevice {
  // Dotted IPv4 for hosts of the local network and Tailscale peers; "usb://..."
  // or "bt://..." for the device lists. Unique within one result.
  std::string addr;
  std::string mac;  // normalize_mac() form; empty when unknown
  std::string name;
  std::string hostname;  // as the ARP table gave it
  std::string model;
  std::string vendor;
  std::string device_type;
  std::string category;
  std::vector<std::string> services;      // no label twice
  std::vector<std::uint16_t> open_ports;  // in the order found, no port twice
  std::string transport;                  // "lan", "usb", "bluetooth", "tailscale"
  std::vector<std::string> transports;
  std::string network_label;
  std::string admin_url;
  std::string name_source;
  std::optional<bool> connected;  // absent is written as null

  bool operator==(const LanDevice&) const = default;
};

// A record of the local network (ARP host or ping responder) with the fixed
// fields filled: transport "lan", transports ["lan"], connected true.
LanDevice make_lan_host(std::string addr);

// One record as a compact JSON object, members in declaration order.
std::string lan_device_json(const LanDevice& device);

// The array form: "[" records joined by "," "]"; "[]" when empty. Compact.
std::string lan_devices_json(const std::vector<LanDevice>& devices);

// The generic object form (keys sorted when written).
Json lan_device_object(const LanDevice& device);

// Field writers of the object form that belong to this record alone.
void write_open_ports_entry(Json& object, const std::vector<std::uint16_t>& ports);
void write_connected_entry(Json& object, std::optional<bool> connected);

}  // namespace cv::lan
