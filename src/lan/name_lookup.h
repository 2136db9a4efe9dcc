// NetBIOS node-status and reverse-DNS (PTR) names for hosts the scan could
// not name. Each lookup asks its hosts on at most 32 threads, one UDP socket
// and one short reply wait per host. A reply counts only when it comes from
// the address and port asked and carries the query's id.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/socket.h"

namespace cv::lan {

inline constexpr std::size_t kMaxLookupThreads = 32;
inline constexpr std::chrono::milliseconds kNetbiosReceiveTimeout{260};
inline constexpr std::chrono::milliseconds kDnsReceiveTimeout{320};
inline constexpr std::size_t kNameReplyBufferBytes = 512;

// Host address text (as given) -> name; hosts without an answer are absent.
using NamesByHost = std::map<std::string, std::string>;

// The body of one NetBIOS thread: (address, name) pairs in input order.
std::vector<std::pair<std::string, std::string>> netbios_names(platform::Network& net,
                                                               const std::vector<std::string>& hosts);

// The body of one reverse-DNS thread, asking `dns_server` (an IPv4 text).
std::vector<std::pair<std::string, std::string>> reverse_dns_names(platform::Network& net,
                                                                   const std::vector<std::string>& hosts,
                                                                   std::string_view dns_server);

// An error only when no lookup thread could be started.
Result<NamesByHost> netbios_names_parallel(platform::Network& net, const std::vector<std::string>& hosts);

// Nothing is sent when the trimmed server text is empty.
Result<NamesByHost> reverse_dns_parallel(platform::Network& net, const std::vector<std::string>& hosts,
                                         std::string_view dns_server);

}  // namespace cv::lan
