#include "lan/lan_device.h"

#include <utility>

namespace cv::lan {

LanDevice make_lan_host(std::string addr) {
  LanDevice device;
  device.addr = std::move(addr);
  device.transport = "lan";
  device.transports = {"lan"};
  device.connected = true;
  return device;
}

std::string lan_device_json(const LanDevice& d) {
  OrderedJsonObject o;
  o.add_text("addr", d.addr)
      .add_text("mac", d.mac)
      .add_text("name", d.name)
      .add_text("hostname", d.hostname)
      .add_text("model", d.model)
      .add_text("vendor", d.vendor)
      .add_text("device_type", d.device_type)
      .add_text("category", d.category)
      .add_json("services", d.services)
      .add_json("open_ports", d.open_ports)
      .add_text("transport", d.transport)
      .add_json("transports", d.transports)
      .add_text("network_label", d.network_label)
      .add_text("admin_url", d.admin_url)
      .add_text("name_source", d.name_source);
  if (d.connected.has_value()) {
    o.add_bool("connected", *d.connected);
  } else {
    o.add_null("connected");
  }
  return o.str();
}

std::string lan_devices_json(const std::vector<LanDevice>& devices) {
  std::string out = "[";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i > 0) out += ',';
    out += lan_device_json(devices[i]);
  }
  out += ']';
  return out;
}

void write_open_ports_entry(Json& object, const std::vector<std::uint16_t>& ports) {
  Json array = Json::array();
  for (std::uint16_t port : ports) array.push_back(static_cast<std::uint64_t>(port));
  object["open_ports"] = std::move(array);
}

void write_connected_entry(Json& object, std::optional<bool> connected) {
  object["connected"] = connected.has_value() ? Json(*connected) : Json(nullptr);
}

Json lan_device_object(const LanDevice& d) {
  Json o = Json::object();
  o["addr"] = d.addr;
  o["mac"] = d.mac;
  o["name"] = d.name;
  o["hostname"] = d.hostname;
  o["model"] = d.model;
  o["vendor"] = d.vendor;
  o["device_type"] = d.device_type;
  o["category"] = d.category;
  o["services"] = d.services;
  write_open_ports_entry(o, d.open_ports);
  o["transport"] = d.transport;
  o["transports"] = d.transports;
  o["network_label"] = d.network_label;
  o["admin_url"] = d.admin_url;
  o["name_source"] = d.name_source;
  write_connected_entry(o, d.connected);
  return o;
}

}  // namespace cv::lan
