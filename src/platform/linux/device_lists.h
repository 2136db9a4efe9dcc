// Stand-ins for the Windows device queries behind the USB and Bluetooth
// lists (`powershell ... Get-PnpDevice -Class USB,Ports ...` and
// `... -Class Bluetooth ...`).
//
// They answer as the query does: nothing for no device, one compact object
// for one, an array for more; objects carry FriendlyName, InstanceId and
// Manufacturer (USB) or Status (Bluetooth). The USB list is read from sysfs,
// the Bluetooth list from bluetoothctl when it is installed (a missing tool
// is a start error, as a missing PowerShell would be). `tailscale status
// --json` needs no stand-in: the same tool runs here. system_tools() answers
// the two queries with these stand-ins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/system_tools.h"

namespace cv::platform {

// The two device-query stand-ins.
std::vector<ToolStandIn> device_list_stand_ins();

// The USB devices and USB serial ports under `sys_root` (normally "/sys") in
// the device-query form; empty text when there are none.
std::string usb_pnp_json_from_sysfs(const std::filesystem::path& sys_root);

// The Bluetooth query: `bluetoothctl devices`, then `bluetoothctl devices
// Connected`, both through `runner` and within the one limit of `options`
// (a query that runs out of it reports timed_out, as a killed tool would).
Result<ProcessOutput> bluetooth_device_query(ProcessRunner& runner, const ProcessOptions& options);

// The devices of `bluetoothctl devices` in the device-query form, Status
// "OK" for those `bluetoothctl devices Connected` lists and "Unknown" for
// the others; empty text when there are none.
std::string bluetooth_pnp_json(std::string_view devices_output, std::string_view connected_output);

}  // namespace cv::platform
