// SSDP discovery: one multicast search, the answers of 900 ms, then the UPnP
// description of every answering host, fetched on at most 16 threads.
//
// A description is fetched only from the host that answered: an answer
// whose LOCATION names another address is not followed.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "lan/ssdp_messages.h"
#include "platform/socket.h"

namespace cv::lan {

inline constexpr std::chrono::milliseconds kSsdpReceiveTimeout{120};
inline constexpr std::chrono::milliseconds kSsdpAnswerWindow{900};
inline constexpr std::size_t kSsdpAnswerBufferBytes = 4096;
inline constexpr std::size_t kMaxDescriptionThreads = 16;
inline constexpr std::chrono::milliseconds kDescriptionConnectTimeout{450};
inline constexpr std::chrono::milliseconds kDescriptionReceiveTimeout{500};
inline constexpr std::chrono::milliseconds kDescriptionSendTimeout{250};
inline constexpr std::size_t kDescriptionReadChunk = 2048;
inline constexpr std::size_t kDescriptionMaxBytes = 24576;
// Whole read of one description: a peer that sends a byte now and then
// cannot hold a thread longer than this.
inline constexpr std::chrono::milliseconds kDescriptionReadBudget{1500};

// Answering host address text -> its description's fields.
using UpnpByHost = std::map<std::string, UpnpInfo>;

// (answering host, description address) pairs -> (host, fields) for the
// pairs that yielded something, in input order. The body of one thread.
std::vector<std::pair<std::string, UpnpInfo>> fetch_upnp_descriptions(
    platform::Network& net, const std::vector<std::pair<std::string, std::string>>& pairs);

// Blocks for the answer window plus the description fetches. An error only
// when no description thread could be started.
Result<UpnpByHost> ssdp_discover(platform::Network& net);

}  // namespace cv::lan
