// The web-console probe of one host: which of the well-known ports accept a
// TCP connection, which of them is the console, and the console page's
// title and Server header from one read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lan/web_probe_messages.h"
#include "platform/socket.h"

namespace cv::lan {

inline constexpr std::chrono::milliseconds kPortConnectTimeout{160};
inline constexpr std::chrono::milliseconds kPageConnectTimeout{240};
inline constexpr std::chrono::milliseconds kPageReceiveTimeout{450};
inline constexpr std::chrono::milliseconds kPageSendTimeout{300};
inline constexpr std::size_t kPageReadBytes = 4096;

struct WebProbeInput {
  std::vector<std::uint16_t> ports;  // tried in order
  std::string host;                  // IPv4 (or IPv6) literal
  std::size_t key = 0;               // the caller's own key, handed back
};

struct WebProbe {
  std::vector<std::uint16_t> open_ports;  // in input order
  std::string title;
  std::string server;
  std::size_t key = 0;
  std::string admin_url;

  bool operator==(const WebProbe&) const = default;
};

// Blocks for the whole probe: at most one connect limit per port, then one
// page connect, send and read.
WebProbe probe_web_ui(platform::Network& net, const WebProbeInput& input);

}  // namespace cv::lan
