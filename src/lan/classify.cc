#include "lan/classify.h"

#include <algorithm>
#include <initializer_list>

#include "common/text.h"
#include "lan/mac_vendor.h"

namespace cv::lan {

namespace {

using Words = std::initializer_list<std::string_view>;

bool contains_any(std::string_view text, Words keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view k) { return text.find(k) != std::string_view::npos; });
}

bool is_any(std::string_view value, Words names) { return std::find(names.begin(), names.end(), value) != names.end(); }

bool has_port(const std::vector<std::uint16_t>& ports, std::uint16_t port) {
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

bool has_any_port(const std::vector<std::uint16_t>& ports, std::initializer_list<std::uint16_t> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](std::uint16_t p) { return has_port(ports, p); });
}

bool starts_with_bytes(std::string_view addr, std::string_view prefix) {
  return addr.size() >= prefix.size() && addr.starts_with(prefix);
}

}  // namespace

std::string classify_device_type(std::string_view addr, std::string_view name, std::string_view vendor,
                                 const std::vector<std::uint16_t>& ports) {
  std::string joined(name);
  joined += ' ';
  joined += vendor;
  const std::string s = to_lower_full(joined);
  const bool ends_dot_one = addr.ends_with(".1");

  if (starts_with_bytes(addr, "bt://")) return "bluetooth";
  if (starts_with_bytes(addr, "/dev/")) return "serial-device";
  if (starts_with_bytes(addr, "usb://")) return "usb";
  if (has_any_port(ports, {631, 9100}) ||
      contains_any(s, {"printer", "brother", "epson", "canon", "laserjet", "officejet"})) {
    return "printer";
  }
  if (!contains_any(s, {"macbook", "mac mini", "mac studio", "mac pro", "imac"}) &&
      (contains_any(s, {"apple tv", "appletv", "chromecast", "roku", "sonos", "homepod"}) ||
       has_any_port(ports, {7000, 8008, 8060}))) {
    return "apple-tv";
  }
  if (is_any(vendor, {"Raspberry Pi Foundation", "Raspberry Pi"}) ||
      contains_any(s, {"raspberry", "raspi", "pi-hole", "pihole"})) {
    return "raspberry-pi";
  }
  if (is_any(vendor, {"Synology", "QNAP", "UGREEN"}) || contains_any(s, {"synology", "qnap", "truenas"}) ||
      has_port(ports, 5000) || (has_port(ports, 445) && vendor != "Apple")) {
    return "nas";
  }
  if (has_port(ports, 8123) || contains_any(s, {"kasa", "tapo", "smart plug", "smart bulb", "smart switch"})) {
    return "iot";
  }
  if (vendor == "TP-Link" && !has_port(ports, 53) && !ends_dot_one && !contains_any(s, {"router", "deco", "omada"})) {
    return "iot";
  }
  if (is_any(vendor, {"GL.iNet", "Ubiquiti", "MikroTik", "eero"}) ||
      contains_any(s, {"router", "gateway", "openwrt", "unifi", "eero", "firewalla", "starlink"}) ||
      (ends_dot_one && has_any_port(ports, {53, 80, 443}))) {
    return "router";
  }
  if (is_any(vendor, {"Ring", "Wyze", "Lutron", "ecobee", "Shelly", "Espressif", "Philips Hue"}) ||
      contains_any(s, {"home assistant", "homekit", "philips hue", "lutron", "ecobee", "shelly", "esp32"})) {
    return "smart-home";
  }
  if (has_port(ports, 62078) || contains_any(s, {"iphone", "ipad", "pixel", "galaxy"})) return "phone";
  if (vendor == "Apple" || has_port(ports, 3389) ||
      contains_any(s, {"macbook", "mac mini", "imac", "windows", "thinkpad"})) {
    return "computer";
  }
  if (has_any_port(ports, {22, 32400}) || contains_any(s, {"linux", "ubuntu", "debian", "proxmox"})) {
    return "linux-host";
  }
  return "network-device";
}

std::string device_category(std::string_view device_type, std::string_view transport) {
  const std::string type = to_lower_full(device_type);
  const std::string via = to_lower_full(transport);
  if (type == "bluetooth" || via == "bluetooth") return "bluetooth";
  if (type == "usb" || type == "serial-device" || via == "usb" || via == "serial") return "usb";
  if (type == "nas") return "nas";
  if (is_any(type, {"media", "speaker", "apple-tv"})) return "media";
  if (is_any(type, {"light", "camera", "smart-home", "smart-plug", "thermostat"})) return "smart-home";
  if (type == "phone") return "phone";
  if (type == "router") return "router";
  if (is_any(type, {"laptop", "desktop", "computer", "apple-device"})) return "computer";
  if (type == "printer") return "printer";
  if (type == "linux-host") return "linux-host";
  if (type == "raspberry-pi") return "raspberry-pi";
  return "other";
}

namespace {

std::string_view service_label(std::uint16_t port, std::string_view vendor) {
  switch (port) {
    case 22:
      return "SSH";
    case 53:
      return "DNS";
    case 80:
    case 443:
    case 8080:
    case 8443:
      return "Web page";
    case 445:
    case 548:
      return "File sharing";
    case 631:
    case 9100:
      return "Printing";
    case 3389:
      return "Remote Desktop";
    case 5000:
      return iequals_ascii(vendor, "apple") ? "AirPlay" : "Web app";
    case 5001:
      return "Web app";
    case 5900:
      return "Screen sharing";
    case 7000:
      return "AirPlay";
    case 8008:
    case 8009:
      return "Google Cast";
    case 8060:
      return "Roku";
    case 8123:
      return "Home Assistant";
    case 32400:
      return "Plex";
    case 62078:
      return "Apple Durudadaz";
    default:
      return {};
  }
}

}  // namespace

void label_services(LanDevice& device) {
  for (std::uint16_t port : device.open_ports) {
    const std::string_view label = service_label(port, device.vendor);
    if (label.empty()) continue;
    if (std::find(device.services.begin(), device.services.end(), label) == device.services.end()) {
      device.services.emplace_back(label);
    }
  }
}

void fallback_device_name(LanDevice& device, std::string_view gateway) {
  if (!device.name.empty()) return;
  const bool vendor_usable = !device.vendor.empty() && device.vendor != kRandomizedMacVendor;
  if (!gateway.empty() && device.addr == gateway) {
    device.name =
        vendor_usable ? device.vendor + " Router (" + device.addr + ")" : "Router / Gateway (" + device.addr + ")";
    device.name_source = "vendor-guess";
  } else if (vendor_usable) {
    const std::size_t dot = device.addr.rfind('.');
    const std::string tail = dot == std::string::npos ? device.addr : device.addr.substr(dot + 1);
    device.name = device.vendor + " (" + tail + ")";
    device.name_source = "vendor-guess";
  } else {
    device.name = device.addr;
    device.name_source = "ip";
  }
}

}  // namespace cv::lan
