// Device kind, category, service labels and fallback names. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lan/lan_device.h"

namespace cv::lan {

// One of: "bluetooth", "serial-device", "usb", "printer", "apple-tv",
// "raspberry-pi", "nas", "iot", "router", "smart-home", "phone", "computer",
// "linux-host", "network-device".
std::string classify_device_type(std::string_view addr, std::string_view name, std::string_view vendor,
                                 const std::vector<std::uint16_t>& open_ports);

// The page's grouping for a kind and a transport.
std::string device_category(std::string_view device_type, std::string_view transport);

// Appends to device.services one label per open port with a label, no label twice.
void label_services(LanDevice& device);

// For a record without a name: a router name at the gateway, "Vendor (n)",
// else the address itself; sets name_source to match.
void fallback_device_name(LanDevice& device, std::string_view gateway);

}  // namespace cv::lan
