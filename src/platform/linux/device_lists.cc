#include "platform/linux/device_lists.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "platform/system_tools.h"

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

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// A USB device's sysfs name: a bus ("usb1") or a port path ("1-1.4"); an
// interface of one ("1-1:1.0") is not a device.
bool is_usb_device_name(std::string_view name) {
  if (name.starts_with("usb")) return all_digits(name.substr(3));
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !all_digits(name.substr(0, dash))) return false;
  const std::string_view path = name.substr(dash + 1);
  return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) { return is_ascii_digit(c) || c == '.'; });
}

// "ttyUSB0", "ttyACM3".
bool is_usb_serial_port(std::string_view name) {
  for (std::string_view kind : {"ttyUSB", "ttyACM"}) {
    if (name.starts_with(kind)) return all_digits(name.substr(kind.size()));
  }
  return false;
}

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_c_space(std::string_view text) {
  while (!text.empty() && is_c_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_mac_text(std::string_view text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok = i % 3 == 2 ? text[i] == ':' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return false;
  }
  return true;
}

struct BluetoothEntry {
  std::string mac;  // upper case
  std::string name;
};

// "Device AA:BB:CC:DD:EE:FF Some Name"; any other line is nothing. One pass
// over the line, so its length costs time, never stack.
std::optional<BluetoothEntry> bluetooth_device_line(std::string_view line) {
  constexpr std::string_view kWord = "Device";
  constexpr std::size_t kMacLength = 17;
  line = trim_c_space(line);
  if (!line.starts_with(kWord)) return std::nullopt;
  std::string_view rest = line.substr(kWord.size());
  if (rest.empty() || !is_c_space(rest.front())) return std::nullopt;
  rest = trim_c_space(rest);
  if (rest.size() < kMacLength || !is_mac_text(rest.substr(0, kMacLength))) return std::nullopt;
  const std::string_view after = rest.substr(kMacLength);
  if (!after.empty() && !is_c_space(after.front())) return std::nullopt;
  return BluetoothEntry{to_upper_ascii(rest.substr(0, kMacLength)), std::string(trim_c_space(after))};
}

std::vector<BluetoothEntry> bluetooth_device_lines(std::string_view text) {
  std::vector<BluetoothEntry> out;
  const std::string s = utf8_lossy(text);
  std::string_view rest = s;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (auto entry = bluetooth_device_line(rest.substr(0, nl))) out.push_back(std::move(*entry));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

// The names the Windows query leaves out (radios, adapters, services).
bool is_bluetooth_infrastructure(std::string_view name) {
  for (std::string_view word : {"Radio", "Adapter", "Enumerator", "Protocol", "Transport", "RFCOMM"}) {
    if (icontains_ascii(name, word)) return true;
  }
  return false;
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
  return bluetooth_device_query(system_process_runner(), options);
}

}  // namespace

Result<ProcessOutput> bluetooth_device_query(ProcessRunner& runner, const ProcessOptions& options) {
  using Clock = std::chrono::steady_clock;
  // The two children share the query's one limit.
  const std::optional<Clock::time_point> deadline =
      options.timeout ? std::optional(Clock::now() + *options.timeout) : std::nullopt;
  ProcessOptions child = options;
  child.capture = true;
  auto all = runner.run({"bluetoothctl", "devices"}, child);
  if (!all || !all->success()) return all;
  std::string connected;
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) {
      ProcessOutput expired;
      expired.exit_code = 128 + SIGKILL;
      expired.timed_out = true;
      return expired;
    }
    child.timeout = left;
  }
  auto listed = runner.run({"bluetoothctl", "devices", "Connected"}, child);
  if (listed && listed->timed_out && deadline && Clock::now() >= *deadline) return listed;
  if (listed && listed->success()) connected = listed->out;
  ProcessOutput out;
  if (options.capture) out.out = bluetooth_pnp_json(all->out, connected);
  return out;
}

std::string usb_pnp_json_from_sysfs(const fs::path& sys_root) {
  std::vector<json> items;
  for (const fs::path& dev : sorted_entries(sys_root / "bus" / "usb" / "devices")) {
    if (!is_usb_device_name(dev.filename().string())) continue;
    if (read_attribute(dev / "idVendor").empty()) continue;
    items.push_back(usb_device(dev));
  }
  for (const fs::path& tty : sorted_entries(sys_root / "class" / "tty")) {
    const std::string port = tty.filename().string();
    if (!is_usb_serial_port(port)) continue;
    json item;
    item["FriendlyName"] = "USB Serial Device (" + port + ")";
    item["InstanceId"] = "PORTS\\" + to_upper_ascii(port);
    item["Manufacturer"] = nullptr;
    items.push_back(std::move(item));
  }
  return pnp_shape(items);
}

std::string bluetooth_pnp_json(std::string_view devices_output, std::string_view connected_output) {
  std::set<std::string> connected;
  for (const BluetoothEntry& e : bluetooth_device_lines(connected_output)) connected.insert(e.mac);
  std::vector<json> items;
  for (const BluetoothEntry& e : bluetooth_device_lines(devices_output)) {
    if (e.name.empty() || is_bluetooth_infrastructure(e.name)) continue;
    std::string id = "BTHENUM\\DEV_";
    for (char c : e.mac) {
      if (c != ':') id.push_back(c);
    }
    json item;
    item["FriendlyName"] = e.name;
    item["InstanceId"] = id;
    item["Status"] = connected.count(e.mac) ? "OK" : "Unknown";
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
