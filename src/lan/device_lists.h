// The USB and serial-port, Bluetooth and Tailscale device lists: records for
// devices that are not on the local network but belong in the scan's list.
//
// The readers are pure and take the tool's standard output; the list_*
// functions run the tool through the platform seam. Output of any shape
// gives an empty list or skips the unusable entries, never an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lan/lan_device.h"
#include "platform/process.h"

namespace cv::lan {

// The Windows device queries, kept as the data their readers expect.
extern const std::string_view kUsbDeviceScript;
extern const std::string_view kBluetoothDeviceScript;

// The command lines the lists run: powershell with the two scripts, and
// "tailscale status --json".
std::vector<std::string> usb_device_command();
std::vector<std::string> bluetooth_device_command();
std::vector<std::string> tailscale_status_command();

std::vector<LanDevice> usb_devices_from_json(std::string_view tool_output);
std::vector<LanDevice> bluetooth_devices_from_json(std::string_view tool_output);
std::vector<LanDevice> tailscale_peers_from_json(std::string_view tool_output);

// Each runs its tool once through `tools`; a tool that is missing, fails,
// runs past its time limit or prints something unexpected gives the empty
// list.
std::vector<LanDevice> list_usb_devices(platform::ProcessRunner& tools);
std::vector<LanDevice> list_bluetooth_devices(platform::ProcessRunner& tools);
std::vector<LanDevice> list_tailscale_peers(platform::ProcessRunner& tools);

}  // namespace cv::lan
