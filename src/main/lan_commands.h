// The page's four LAN commands: scan_local_lan, fingerprint_local_host,
// ping_local_host and wol_local_host, each one job on the blocking pool.
#pragma once

#include <memory>

#include "main/ipc.h"
#include "main/shell_state.h"

namespace cv::shell {

// The rejection of every LAN command in a run started with scans disabled.
inline constexpr std::string_view kScansDisabled =
    "network scans are disabled in this run (started with --no-network-scans)";

void register_lan_commands(CommandTable& table, std::shared_ptr<const ShellServices> services);

}  // namespace cv::shell
