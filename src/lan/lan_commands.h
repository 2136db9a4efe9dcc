// The work and reply texts of the page's four LAN commands, for arguments
// already read by the IPC layer (which owns argument reading and its
// rejection texts). Every function blocks: run it as the command's job on
// the blocking pool, never on the main thread or an async worker.
//
// | command                  | arguments (required texts, in reading order) |
// |--------------------------|----------------------------------------------|
// | scan_local_lan           | none                                         |
// | fingerprint_local_host   | addr, name, vendor                           |
// | ping_local_host          | addr                                         |
// | wol_local_host           | mac                                          |
//
// Texts are handed on exactly as the page sent them (no trimming here).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "lan/lan_seams.h"

namespace cv::lan {

inline constexpr std::array<std::string_view, 0> kScanLocalLanArgs = {};
inline constexpr std::array<std::string_view, 3> kFingerprintLocalHostArgs = {"addr", "name", "vendor"};
inline constexpr std::array<std::string_view, 1> kPingLocalHostArgs = {"addr"};
inline constexpr std::array<std::string_view, 1> kWolLocalHostArgs = {"mac"};

// The device array, members of each record in declaration order, compact.
// An error (reject the call with its text) only when the scan could not
// make its threads.
Result<std::string> scan_local_lan_reply();
Result<std::string> scan_local_lan_reply(const LanSeams& seams);

// The fingerprint object, compact, keys in ascending order.
std::string fingerprint_local_host_reply(std::string_view addr, std::string_view name, std::string_view vendor);
std::string fingerprint_local_host_reply(const LanSeams& seams, std::string_view addr, std::string_view name,
                                         std::string_view vendor);

// The ping object, compact, keys in ascending order.
std::string ping_local_host_reply(std::string_view addr);
std::string ping_local_host_reply(const LanSeams& seams, std::string_view addr);

// {"mac":...,"ok":true} or {"error":...,"ok":false}.
std::string wol_local_host_reply(std::string_view mac);
std::string wol_local_host_reply(const LanSeams& seams, std::string_view mac);

}  // namespace cv::lan
