#include "lan/scan_merge.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

LanDevice host(std::string addr, std::string name = "", std::string source = "arp", std::string mac = "") {
  LanDevice d = make_lan_host(std::move(addr));
  d.name = std::move(name);
  d.name_source = std::move(source);
  d.mac = std::move(mac);
  d.device_type = "host";
  return d;
}

PrivateInterface iface(std::string ip, std::string label) {
  PrivateInterface i;
  i.ip = std::move(ip);
  i.network_label = std::move(label);
  i.transport = "lan";
  return i;
}

std::vector<std::string> addrs(const std::vector<LanDevice>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.addr);
  return out;
}

TEST(ScanMerge, SiteFilterAndResponders) {
  const std::vector<PrivateInterface> ifaces = {iface("192.168.1.23", "Ethernet · 192.168.1.0/24"),
                                                iface("10.0.0.5", "Lab · 10.0.0.0/24")};
  auto kept = filter_arp_by_site({host("192.168.1.7"), host("192.168.2.7"), host("10.0.0.9")}, ifaces);
  EXPECT_EQ(addrs(kept), (std::vector<std::string>{"192.168.1.7", "10.0.0.9"}));
  EXPECT_EQ(kept[0].network_label, "Ethernet · 192.168.1.0/24");
  EXPECT_EQ(kept[1].network_label, "Lab · 10.0.0.0/24");

  auto all = filter_arp_by_site({host("192.168.2.7")}, {});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].network_label, "");

  TakenAddresses taken = {"192.168.1.7", "10.0.0.9"};
  // The off-site ARP host answered the sweep: it comes back as a responder.
  add_ping_responders(kept, taken, {Ipv4(192, 168, 1, 1), Ipv4(192, 168, 1, 7), Ipv4(192, 168, 2, 7)}, "192.168.1.1",
                      ifaces);
  ASSERT_EQ(addrs(kept), (std::vector<std::string>{"192.168.1.7", "10.0.0.9", "192.168.1.1", "192.168.2.7"}));
  EXPECT_EQ(kept[2].device_type, "router");
  EXPECT_EQ(kept[2].name_source, "ip");
  EXPECT_EQ(kept[2].network_label, "Ethernet · 192.168.1.0/24");
  EXPECT_EQ(kept[3].device_type, "host");
  EXPECT_EQ(kept[3].mac, "");
  EXPECT_EQ(kept[3].network_label, "");
  EXPECT_EQ(kept[3].connected, true);
  EXPECT_EQ(kept[3].transports, std::vector<std::string>{"lan"});

  std::vector<LanDevice> none;
  TakenAddresses empty;
  add_ping_responders(none, empty, {Ipv4(192, 168, 1, 1)}, "", ifaces);
  EXPECT_EQ(none[0].device_type, "host");
}

TEST(ScanMerge, SsdpNamesOnlyWeakNamesAndNeverAdds) {
  std::vector<LanDevice> devices = {host("10.0.0.2", "nas", "arp"), host("10.0.0.3", "PC-1", "netbios"),
                                    host("10.0.0.4", "10.0.0.4", "ip"), host("10.0.0.5", "", "ip")};
  devices[1].vendor = "Private / Randomized MAC";
  devices[2].vendor = "Intel";
  devices[2].model = "kept";
  merge_ssdp(devices, {{"10.0.0.2", {"DiskStation", "Synology", "DS920+"}},
                       {"10.0.0.3", {"Other", "Maker", ""}},
                       {"10.0.0.4", {"TV", "Samsung", "QE55"}},
                       {"10.0.0.5", {"Living Room", "", "Chromecast"}},
                       {"10.0.0.99", {"Ghost", "X", "Y"}}});
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].name, "DiskStation");
  EXPECT_EQ(devices[0].name_source, "ssdp");
  EXPECT_EQ(devices[0].model, "DS920+");
  EXPECT_EQ(devices[0].vendor, "Synology");
  EXPECT_EQ(devices[0].device_type, "nas");
  // The type is read from "{name} {modelName}": the model alone names a streamer.
  EXPECT_EQ(devices[3].name, "Living Room");
  EXPECT_EQ(devices[3].device_type, "apple-tv");
  EXPECT_EQ(devices[1].name, "PC-1");
  EXPECT_EQ(devices[1].vendor, "Maker");
  EXPECT_EQ(devices[2].name, "TV");
  EXPECT_EQ(devices[2].vendor, "Intel");
  EXPECT_EQ(devices[2].model, "kept");
}

TEST(ScanMerge, NetbiosBeforePtrForUnnamedOnly) {
  std::vector<LanDevice> devices = {host("10.0.0.2", "", "ip"), host("10.0.0.3", "10.0.0.3", "ip"),
                                    host("10.0.0.4", "named", "arp"), host("10.0.0.5", "", "ip")};
  EXPECT_EQ(addresses_to_name(devices), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.5"}));
  merge_looked_up_names(devices, {{"10.0.0.2", "PC2"}, {"10.0.0.4", "X"}},
                        {{"10.0.0.2", "pc2-dns"}, {"10.0.0.3", "printer"}});
  EXPECT_EQ(devices[0].name, "PC2");
  EXPECT_EQ(devices[0].name_source, "netbios");
  EXPECT_EQ(devices[1].name, "printer");
  EXPECT_EQ(devices[1].name_source, "dns-ptr");
  EXPECT_EQ(devices[2].name, "named");
  EXPECT_EQ(devices[3].name, "");
}

TEST(ScanMerge, WebProbeTargetsAndMerge) {
  std::vector<LanDevice> devices = {host("10.0.0.2", "nas", "arp"), host("usb://x"), host("10.0.0.3", "PC", "netbios"),
                                    host("10.0.0.4")};
  devices[0].open_ports = {80};
  const auto targets = web_probe_targets(devices);
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[1].host, "10.0.0.3");
  EXPECT_EQ(targets[1].key, 2u);
  EXPECT_EQ(targets[1].ports.size(), 20u);
  merge_web_probes(devices, {WebProbe{{443, 80}, "My NAS", "nginx", 0, "http://10.0.0.2"},
                             WebProbe{{80}, "Office PC", "", 2, "http://10.0.0.3"}, WebProbe{{}, "LOGIN", "", 3, ""},
                             WebProbe{{1}, "bad key", "", 99, ""}});
  EXPECT_EQ(devices[0].open_ports, (std::vector<std::uint16_t>{80, 443}));
  EXPECT_EQ(devices[0].name, "My NAS");
  EXPECT_EQ(devices[0].name_source, "http-title");
  EXPECT_EQ(devices[0].model, "nginx");
  EXPECT_EQ(devices[0].admin_url, "http://10.0.0.2");
  EXPECT_EQ(devices[2].name, "PC");
  EXPECT_EQ(devices[3].name, "");
}

TEST(ScanMerge, MacDuplicatesKeepTheBestScore) {
  std::vector<LanDevice> devices = {host("10.0.0.2", "10.0.0.2", "ip", "AA-BB-CC-DD-EE-01"),
                                    host("10.0.0.3", "Named", "arp", "aa:bb:cc:dd:ee:01"),
                                    host("10.0.0.4", "", "ip", "aa:bb:cc:dd:ee:02"),
                                    host("10.0.0.5", "", "ip", "aa:bb:cc:dd:ee:02"),
                                    host("10.0.0.6", "", "ip", "aa:bb"),
                                    host("10.0.0.7", "", "ip", "aa:bb"),
                                    host("10.0.0.8", "", "ip", "aa:bb:cc:dd:ee:03"),
                                    host("10.0.0.9", "", "ip", "aa:bb:cc:dd:ee:03")};
  devices[7].open_ports = {80};
  remove_mac_duplicates(devices);
  EXPECT_EQ(addrs(devices), (std::vector<std::string>{"10.0.0.3", "10.0.0.4", "10.0.0.6", "10.0.0.7", "10.0.0.9"}));
}

TEST(ScanMerge, FinalPass) {
  const struct {
    const char* what;
    std::string addr, name, vendor, type;
    std::vector<std::uint16_t> ports;
    std::string gateway;
    std::vector<std::string> services;
    std::string out_name, out_source, out_type, out_category;
  } cases[] = {
      {"unnamed, no vendor",
       "10.0.0.2",
       "",
       "",
       "host",
       {22},
       "",
       {"SSH"},
       "10.0.0.2",
       "ip",
       "linux-host",
       "linux-host"},
      {"the gateway, named after its vendor",
       "10.0.0.1",
       "",
       "Ubiquiti",
       "host",
       {80, 443},
       "10.0.0.1",
       {"Web page"},
       "Ubiquiti Router (10.0.0.1)",
       "vendor-guess",
       "router",
       "router"},
      {"a vendor and the last octet",
       "10.0.0.7",
       "",
       "Synology",
       "network-device",
       {5000},
       "10.0.0.1",
       {"Web app"},
       "Synology (7)",
       "vendor-guess",
       "nas",
       "nas"},
      {"classified again with its final name",
       "10.0.0.8",
       "Office Printer",
       "",
       "host",
       {},
       "",
       {},
       "Office Printer",
       "arp",
       "printer",
       "printer"},
      {"a specific type stays", "10.0.0.9", "box", "", "phone", {22}, "", {"SSH"}, "box", "arp", "phone", "phone"},
  };
  for (const auto& c : cases) {
    std::vector<LanDevice> devices = {host(c.addr, c.name)};
    devices[0].vendor = c.vendor;
    devices[0].device_type = c.type;
    devices[0].open_ports = c.ports;
    final_pass(devices, c.gateway);
    EXPECT_EQ(devices[0].services, c.services) << c.what;
    EXPECT_EQ(devices[0].name, c.out_name) << c.what;
    EXPECT_EQ(devices[0].name_source, c.out_source) << c.what;
    EXPECT_EQ(devices[0].device_type, c.out_type) << c.what;
    EXPECT_EQ(devices[0].category, c.out_category) << c.what;
  }
}

TEST(ScanMerge, DeviceLists) {
  std::vector<LanDevice> devices = {host("10.0.0.2")};

  TakenAddresses taken = {"10.0.0.2", "100.64.0.9"};
  LanDevice peer;
  peer.addr = "100.64.0.9";
  LanDevice peer2;
  peer2.addr = "100.64.0.10";
  LanDevice usb;
  usb.addr = "usb://a";
  LanDevice usb_again = usb;
  LanDevice bt;
  bt.addr = "bt://b";
  append_device_lists(devices, taken, {peer, peer2}, {usb, usb_again}, {bt});
  EXPECT_EQ(addrs(devices), (std::vector<std::string>{"10.0.0.2", "100.64.0.10", "usb://a", "bt://b"}));
}

}  // namespace
}  // namespace cv::lan
