// The page's three relay commands, run on the main thread:
// get_relay_status, start_site_relay (serverUrl, enrollToken, siteId,
// deviceName) and stop_site_relay, each answering the RelayStatus.
#pragma once

#include <memory>

#include "framework/app.h"
#include "main/ipc.h"
#include "main/shell_state.h"
#include "relay/relay_manager.h"

namespace cv::shell {

void register_relay_commands(CommandTable& table);

// Start-up step 1: the manager built from the saved enrollment, whose token
// is dropped at once. In a run with scans disabled the server's LAN actions
// answer with kScansDisabled instead of probing.
std::shared_ptr<relay::RelayManager> make_relay_manager(const ShellServices& services);

// The setup hook's relay steps: status events from now on reach the page,
// and a saved enrollment with a server URL and a device token starts again.
void connect_relay_to_app(const fw::AppHandle& app);

// Quit's first step: the relay stops for exit, its enrollment stays.
void shut_relay_down_for_exit(const fw::AppHandle& app);

}  // namespace cv::shell
