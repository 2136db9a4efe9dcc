#include "lan/lan_device.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

LanDevice sample() {
  LanDevice d = make_lan_host("192.168.1.7");
  d.mac = "b8:27:eb:01:02:03";
  d.name = "pi";
  d.hostname = "pi";
  d.vendor = "Raspberry Pi Foundation";
  d.device_type = "raspberry-pi";
  d.category = "raspberry-pi";
  d.services = {"SSH", "Web page"};
  d.open_ports = {22, 80, 62078};
  d.network_label = "eth0 \xC2\xB7 192.168.1.0/24";
  d.admin_url = "http://192.168.1.7/";
  d.name_source = "arp";
  return d;
}

TEST(LanDeviceJson, EmptyListIsEmptyArray) { EXPECT_EQ(lan_devices_json({}), "[]"); }

TEST(LanDeviceJson, ArrayFormKeepsDeclarationOrder) {
  EXPECT_EQ(lan_devices_json({sample()}),
            "[{\"addr\":\"192.168.1.7\",\"mac\":\"b8:27:eb:01:02:03\",\"name\":\"pi\",\"hostname\":\"pi\","
            "\"model\":\"\",\"vendor\":\"Raspberry Pi Foundation\",\"device_type\":\"raspberry-pi\","
            "\"category\":\"raspberry-pi\",\"services\":[\"SSH\",\"Web page\"],\"open_ports\":[22,80,62078],"
            "\"transport\":\"lan\",\"transports\":[\"lan\"],\"network_label\":\"eth0 \xC2\xB7 192.168.1.0/24\","
            "\"admin_url\":\"http://192.168.1.7/\",\"name_source\":\"arp\",\"connected\":true}]");
}

TEST(LanDeviceJson, EmptyListsAndAbsentConnected) {
  LanDevice d;
  const std::string one = lan_device_json(d);
  EXPECT_NE(one.find("\"services\":[],\"open_ports\":[]"), std::string::npos) << one;
  EXPECT_NE(one.find("\"connected\":null}"), std::string::npos) << one;
  d.connected = false;
  EXPECT_NE(lan_device_json(d).find("\"connected\":false}"), std::string::npos);
  EXPECT_TRUE(lan_device_object(LanDevice{})["connected"].is_null());
  EXPECT_EQ(lan_device_object(d)["connected"], false);
}

TEST(LanDeviceJson, NameIsEscaped) {
  LanDevice d;
  d.name = "a\"b\\c\nd\x01";
  EXPECT_NE(lan_device_json(d).find("\"name\":\"a\\\"b\\\\c\\nd\\u0001\""), std::string::npos) << lan_device_json(d);
}

TEST(LanDeviceJson, ObjectFormSortsKeys) {
  const std::string text = json_compact(lan_device_object(sample()));
  const char* keys[] = {"addr",     "admin_url", "category",   "connected",   "device_type",   "hostname",
                        "mac",      "model",     "name",       "name_source", "network_label", "open_ports",
                        "services", "transport", "transports", "vendor"};
  std::size_t last = 0;
  for (const char* key : keys) {
    const std::size_t at = text.find(std::string("\"") + key + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key << " out of order in " << text;
    last = at;
  }
  EXPECT_NE(text.find("\"open_ports\":[22,80,62078]"), std::string::npos) << text;
  EXPECT_NE(text.find("\xC2\xB7"), std::string::npos) << "middle dot written as UTF-8";
}

}  // namespace
}  // namespace cv::lan
