#include "lan/classify.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

using Ports = std::vector<std::uint16_t>;

TEST(ClassifyDeviceType, RuleChain) {
  const struct {
    const char* addr;
    const char* name;
    const char* vendor;
    Ports ports;
    const char* want;
  } cases[] = {
      {"bt://aa", "Printer", "", {631}, "bluetooth"},
      {"/dev/ttyUSB0", "", "", {}, "serial-device"},
      {"usb://", "", "", {}, "usb"},
      {"usb:/", "", "", {}, "network-device"},  // five bytes: not a USB address
      {"bt:/", "", "", {}, "network-device"},
      {"192.168.1.9", "", "", {9100}, "printer"},
      {"192.168.1.9", "HP LaserJet Pro", "", {}, "printer"},
      {"192.168.1.9", "", "Brother", {}, "printer"},
      {"192.168.1.9", "Living Room", "", {7000}, "apple-tv"},
      {"192.168.1.9", "MacBook Pro", "", {7000}, "computer"},  // a Mac skips the media rule only
      {"192.168.1.9", "MacBook Pro", "Apple", {7000}, "computer"},
      {"192.168.1.9", "", "Sonos", {}, "apple-tv"},
      {"192.168.1.9", "Chromecast", "Google", {}, "apple-tv"},
      {"192.168.1.9", "", "Raspberry Pi Foundation", {}, "raspberry-pi"},
      {"192.168.1.9", "", "Raspberry Pi", {}, "raspberry-pi"},
      {"192.168.1.9", "pi-hole", "", {}, "raspberry-pi"},
      {"192.168.1.9", "", "Synology", {}, "nas"},
      {"192.168.1.9", "TrueNAS", "", {}, "nas"},
      {"192.168.1.9", "", "Apple", {5000}, "nas"},  // port 5000 takes an Apple device too
      {"192.168.1.9", "", "Apple", {445}, "computer"},
      {"192.168.1.9", "", "Intel", {445}, "nas"},
      {"192.168.1.9", "", "Espressif", {8123}, "iot"},  // before any smart-home rule
      {"192.168.1.9", "Kasa plug", "", {}, "iot"},
      {"192.168.1.50", "", "TP-Link", {}, "iot"},
      {"192.168.1.1", "", "TP-Link", {}, "network-device"},
      {"192.168.1.1", "", "TP-Link", {80}, "router"},
      {"192.168.1.1", "", "TP-Link", {53}, "router"},
      {"192.168.1.50", "Deco", "TP-Link", {}, "network-device"},
      {"192.168.1.11", "", "", {80}, "network-device"},  // ends in 11, not in .1
      {"10.0.0.1", "", "", {443}, "router"},
      {"192.168.1.9", "Living Room Router", "Apple", {}, "router"},
      {"192.168.1.9", "", "eero", {}, "router"},
      {"192.168.1.9", "", "Ubiquiti", {}, "router"},
      {"192.168.1.9", "", "Philips Hue", {}, "smart-home"},
      {"192.168.1.9", "ESP32-CAM", "", {}, "smart-home"},
      {"192.168.1.9", "", "", {62078}, "phone"},
      {"192.168.1.9", "Johns-iPhone", "Apple", {}, "phone"},
      {"192.168.1.9", "", "Apple", {}, "computer"},
      {"192.168.1.9", "", "", {3389}, "computer"},
      {"192.168.1.9", "DESKTOP Windows", "", {}, "computer"},
      {"192.168.1.9", "", "", {22}, "linux-host"},
      {"192.168.1.9", "proxmox", "", {}, "linux-host"},
      {"192.168.1.9", "", "", {}, "network-device"},
      {"192.168.1.9", "GALAXY-S24", "", {}, "phone"},      // keywords ignore case
      {"192.168.1.9", "", "apple", {}, "network-device"},  // vendor tests are exact
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_device_type(c.addr, c.name, c.vendor, c.ports), c.want)
        << c.addr << " / " << c.name << " / " << c.vendor;
  }
}

TEST(DeviceCategory, Table) {
  const struct {
    const char* type;
    const char* transport;
    const char* want;
  } cases[] = {
      {"Printer", "lan", "printer"},
      {"computer", "Bluetooth", "bluetooth"},
      {"iot", "lan", "other"},
      {"bluetooth", "lan", "bluetooth"},
      {"usb", "lan", "usb"},
      {"serial-device", "lan", "usb"},
      {"computer", "serial", "usb"},
      {"nas", "lan", "nas"},
      {"apple-tv", "lan", "media"},
      {"speaker", "lan", "media"},
      {"camera", "lan", "smart-home"},
      {"smart-home", "lan", "smart-home"},
      {"phone", "tailscale", "phone"},
      {"router", "lan", "router"},
      {"laptop", "lan", "computer"},
      {"linux-host", "lan", "linux-host"},
      {"raspberry-pi", "lan", "raspberry-pi"},
      {"host", "lan", "other"},
      {"", "", "other"},
      {"network-device", "lan", "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_category(c.type, c.transport), c.want) << c.type << "/" << c.transport;
}

TEST(LabelServices, Table) {
  const struct {
    Ports ports;
    const char* vendor;
    std::vector<std::string> want;
  } cases[] = {
      {{80, 443, 8080}, "", {"Web page"}},
      {{7000, 5000}, "APPLE", {"AirPlay"}},
      {{5000}, "Apple Inc.", {"Web app"}},
      {{22, 53, 445, 548, 631, 3389, 5001, 5900, 8009, 8060, 8123, 32400, 62078, 12345},
       "",
       {"SSH", "DNS", "File sharing", "Printing", "Remote Desktop", "Web app", "Screen sharing", "Google Cast", "Roku",
        "Home Assistant", "Plex", "Apple Durudadaz"}},
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    LanDevice d;
    d.open_ports = c.ports;
    d.vendor = c.vendor;
    label_services(d);
    EXPECT_EQ(d.services, c.want) << c.vendor;
  }
  LanDevice kept;
  kept.services = {"Web page"};
  kept.open_ports = {80, 22};
  label_services(kept);
  EXPECT_EQ(kept.services, (std::vector<std::string>{"Web page", "SSH"}));
}

TEST(FallbackDeviceName, Table) {
  const struct {
    const char* addr;
    const char* vendor;
    const char* gateway;
    const char* name;
    const char* source;
  } cases[] = {
      {"192.168.1.37", "Sonos", "", "Sonos (37)", "vendor-guess"},
      {"192.168.1.37", "Private / Randomized MAC", "", "192.168.1.37", "ip"},
      {"192.168.1.37", "", "", "192.168.1.37", "ip"},
      {"192.168.1.1", "eero", "192.168.1.1", "eero Router (192.168.1.1)", "vendor-guess"},
      {"192.168.1.1", "", "192.168.1.1", "Router / Gateway (192.168.1.1)", "vendor-guess"},
      {"192.168.1.1", "Private / Randomized MAC", "192.168.1.1", "Router / Gateway (192.168.1.1)", "vendor-guess"},
      {"192.168.1.1", "eero", "", "eero (1)", "vendor-guess"},  // no gateway: never a router name
      {"usb://abc", "Acme", "", "Acme (usb://abc)", "vendor-guess"},
  };
  for (const auto& c : cases) {
    LanDevice d = make_lan_host(c.addr);
    d.vendor = c.vendor;
    fallback_device_name(d, c.gateway);
    EXPECT_EQ(d.name, c.name) << c.addr;
    EXPECT_EQ(d.name_source, c.source) << c.addr;
  }
  LanDevice named = make_lan_host("192.168.1.5");
  named.name = "nas";
  named.name_source = "arp";
  fallback_device_name(named, "");
  EXPECT_EQ(named.name, "nas");
  EXPECT_EQ(named.name_source, "arp");
}

}  // namespace
}  // namespace cv::lan
