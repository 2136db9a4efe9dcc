// The one-host ping and the Wake-on-LAN send. Both block and answer every
// outcome as a JSON object (keys sorted when written); neither fails outward.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "lan/lan_seams.h"

namespace cv::lan {

// Tried in this order when the echo request got no answer.
inline constexpr std::array<std::uint16_t, 9> kPingFallbackPorts = {7000, 80, 443, 22, 445, 548, 5000, 8080, 62078};
inline constexpr std::chrono::milliseconds kPingFallbackConnectTimeout{260};
inline constexpr std::chrono::milliseconds kHostPingWait{1500};
// The ping tool has no limit of its own; a hung one is ended after this.
inline constexpr std::chrono::milliseconds kHostPingToolTimeout{10'000};

// One echo request through the ping tool, then TCP connects on the fallback
// ports for an IP literal. Writes activity-log lines ("ping").
Json ping_host(const LanSeams& seams, std::string_view addr);
Json ping_host(std::string_view addr);

// Sends the magic packet for `mac` to 255.255.255.255:9. No log line.
Json wake_on_lan(platform::Network& net, std::string_view mac);
Json wake_on_lan(std::string_view mac);

}  // namespace cv::lan
