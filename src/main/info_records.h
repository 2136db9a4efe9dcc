// What the page is talking to: the info record (program, version, computer
// and network) and the permission record, the computer's name as the page
// and the relay server see it, and the three permission requests, which on
// this platform ask nothing and answer at once.
//
// Records are generic JSON objects (keys come out sorted), built afresh from
// the network summary handed in; the callers read the network (which runs
// tools) on the blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "lan/network_info.h"

namespace cv::shell {

inline constexpr std::string_view kDefaultDeviceName = "Windows Durudadaz";

// COMPUTERNAME (the platform's computer name) trimmed of white space; the
// default name when it is not set, not valid UTF-8, or blank.
std::string local_device_name(const std::optional<std::string>& raw);
std::string local_device_name();

// The network summary as the records show it.
Json network_json(const lan::NetworkInfo& info);

Json durudadaz_info(const lan::NetworkInfo& info, std::string_view hostname);
Json permissions_status(const lan::NetworkInfo& info);

// The replies of the three permission requests, each with a fresh
// permission record.
Json local_network_permission_reply(const lan::NetworkInfo& info);
Json location_permission_reply(const lan::NetworkInfo& info);
Json notification_permission_reply(const lan::NetworkInfo& info);

}  // namespace cv::shell
