#include "lan/lan_device.h"

#include <utility>

namespace cv::lan {

namespace {

void append_string_array(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += json_quote(items[i]);
  }
  out += ']';
}

void append_member(std::string& out, std::string_view key, bool first = false) {
  if (!first) out += ',';
  out += json_quote(key);
  out += ':';
}

}  // namespace

LanDevice make_lan_host(std::string addr) {
  LanDevice device;
  device.addr = std::move(addr);
  device.transport = "lan";
  device.transports = {"lan"};
  device.connected = true;
  return device;
}

std::string lan_device_json(const LanDevice& d) {
  std::string out = "{";
  append_member(out, "addr", true);
  out += json_quote(d.addr);
  append_member(out, "mac");
  out += json_quote(d.mac);
  append_member(out, "name");
  out += json_quote(d.name);
  append_member(out, "hostname");
  out += json_quote(d.hostname);
  append_member(out, "model");
  out += json_quote(d.model);
  append_member(out, "vendor");
  out += json_quote(d.vendor);
  append_member(out, "device_type");
  out += json_quote(d.device_type);
  append_member(out, "category");
  out += json_quote(d.category);
  append_member(out, "services");
  append_string_array(out, d.services);
  append_member(out, "open_ports");
  out += '[';
  for (std::size_t i = 0; i < d.open_ports.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(d.open_ports[i]);
  }
  out += ']';
  append_member(out, "transport");
  out += json_quote(d.transport);
  append_member(out, "transports");
  append_string_array(out, d.transports);
  append_member(out, "network_label");
  out += json_quote(d.network_label);
  append_member(out, "admin_url");
  out += json_quote(d.admin_url);
  append_member(out, "name_source");
  out += json_quote(d.name_source);
  append_member(out, "connected");
  out += d.connected.has_value() ? (*d.connected ? "true" : "false") : "null";
  out += '}';
  return out;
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
