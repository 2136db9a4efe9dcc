#include "platform/linux/device_lists.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <system_error>
#include <vector>

#include "common/json.h"
#include "common/text.h"

namespace cv::platform {
namespace {

namespace fs = std::filesystem;
using json = cv::Json;

// A sysfs attribute is one short line; more is not an attribute.
constexpr std::size_t kAttributeMaxBytes = 4096;

std::string read_attribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(kAttributeMaxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return trim_ws(utf8_lossy(text));
}

// The device-query shape: nothing, one object, or an array.
std::string pnp_shape(const std::vector<json>& items) {
  if (items.empty()) return {};
  if (items.size() == 1) return json_compact(items.front());
  return json_compact(json(items));
}

std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

json usb_device(const fs::path& dev) {
  const std::string vid = to_upper_ascii(read_attribute(dev / "idVendor"));
  const std::string pid = to_upper_ascii(read_attribute(dev / "idProduct"));
  std::string name = read_attribute(dev / "product");
  // Root hubs are the buses themselves; sysfs names them after their host
  // controller, which the device filter leaves out as it does on Windows.
  if (name.empty()) name = "USB Device (VID_" + vid + "&PID_" + pid + ")";
  std::string serial = read_attribute(dev / "serial");
  if (serial.empty()) serial = dev.filename().string();
  json item;
  item["FriendlyName"] = name;
  item["InstanceId"] = "USB\\VID_" + vid + "&PID_" + pid + "\\" + serial;
  const std::string maker = read_attribute(dev / "manufacturer");
  item["Manufacturer"] = maker.empty() ? json(nullptr) : json(maker);
  return item;
}

bool is_device_query(const std::vector<std::string>& argv, std::string_view script_start) {
  return argv.size() == 5 && argv[0] == "powershell" && argv[3] == "-Command" && argv[4].starts_with(script_start);
}

Result<ProcessOutput> usb_stand_in(const std::vector<std::string>&, const ProcessOptions& options) {
  ProcessOutput out;
  if (options.capture) out.out = usb_pnp_json_from_sysfs("/sys");
  return out;
}

Result<ProcessOutput> bluetooth_stand_in(const std::vector<std::string>&, const ProcessOptions& options) {
  ProcessOptions child = options;
  child.capture = true;
  auto all = system_process_runner().run({"bluetoothctl", "devices"}, child);
  if (!all || !all->success()) return all;
  auto connected = system_process_runner().run({"bluetoothctl", "devices", "Connected"}, child);
  ProcessOutput out;
  if (options.capture) {
    out.out = bluetooth_pnp_json(all->out, connected && connected->success() ? connected->out : std::string());
  }
  return out;
}

}  // namespace

std::string usb_pnp_json_from_sysfs(const fs::path& sys_root) {
  std::vector<json> items;
  static const std::regex kDeviceName("[0-9]+-[0-9.]+|usb[0-9]+");
  for (const fs::path& dev : sorted_entries(sys_root / "bus" / "usb" / "devices")) {
    // Interfaces ("1-1:1.0") are parts of a device, not devices.
    if (!std::regex_match(dev.filename().string(), kDeviceName)) continue;
    if (read_attribute(dev / "idVendor").empty()) continue;
    items.push_back(usb_device(dev));
  }
  static const std::regex kSerialPort("tty(USB|ACM)[0-9]+");
  for (const fs::path& tty : sorted_entries(sys_root / "class" / "tty")) {
    const std::string port = tty.filename().string();
    if (!std::regex_match(port, kSerialPort)) continue;
    json item;
    item["FriendlyName"] = "USB Serial Device (" + port + ")";
    item["InstanceId"] = "PORTS\\" + to_upper_ascii(port);
    item["Manufacturer"] = nullptr;
    items.push_back(std::move(item));
  }
  return pnp_shape(items);
}

std::string bluetooth_pnp_json(std::string_view devices_output, std::string_view connected_output) {
  // "Device AA:BB:CC:DD:EE:FF Some Name"
  static const std::regex kLine("^\\s*Device\\s+([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})\\s+(.*?)\\s*$");
  auto parse = [](std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string s = utf8_lossy(text);
    std::size_t start = 0;
    while (start < s.size()) {
      std::size_t nl = s.find('\n', start);
      if (nl == std::string::npos) nl = s.size();
      std::smatch m;
      const std::string line = s.substr(start, nl - start);
      if (std::regex_match(line, m, kLine)) out.emplace_back(to_upper_ascii(m[1].str()), m[2].str());
      start = nl + 1;
    }
    return out;
  };
  std::set<std::string> connected;
  for (const auto& [mac, name] : parse(connected_output)) connected.insert(mac);
  // The same names the Windows query leaves out (radios, adapters, services).
  static const std::regex kInfrastructure("Radio|Adapter|Enumerator|Protocol|Transport|RFCOMM", std::regex::icase);
  std::vector<json> items;
  for (const auto& [mac, name] : parse(devices_output)) {
    if (name.empty() || std::regex_search(name, kInfrastructure)) continue;
    std::string id = "BTHENUM\\DEV_";
    for (char c : mac) {
      if (c != ':') id.push_back(c);
    }
    json item;
    item["FriendlyName"] = name;
    item["InstanceId"] = id;
    item["Status"] = connected.count(mac) ? "OK" : "Unknown";
    items.push_back(std::move(item));
  }
  return pnp_shape(items);
}

std::vector<ToolStandIn> device_list_stand_ins() {
  return {
      {"usb devices", [](const auto& argv) { return is_device_query(argv, "Get-PnpDevice -Class USB,Ports"); },
       usb_stand_in},
      {"bluetooth devices", [](const auto& argv) { return is_device_query(argv, "Get-PnpDevice -Class Bluetooth"); },
       bluetooth_stand_in},
  };
}

}  // namespace cv::platform
