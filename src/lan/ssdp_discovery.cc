#include "lan/ssdp_discovery.h"

#include <optional>

#include "common/ipv4.h"
#include "lan/worker_threads.h"

namespace cv::lan {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<UpnpInfo> fetch_one(platform::Network& net, const std::string& host,
                                  const std::string& description_address) {
  auto target = parse_description_address(description_address);
  if (!target) return std::nullopt;
  // Only the answering host itself is asked; an answer cannot send us to a
  // third address.
  const auto responder = parse_ipv4(host);
  const auto named = parse_ipv4(target->host);
  if (!responder || !named || *responder != *named) return std::nullopt;
  auto stream = net.tcp_connect({*named, target->port}, kDescriptionConnectTimeout);
  if (!stream) return std::nullopt;
  if (!(*stream)->send_all(build_description_request(*target), kDescriptionSendTimeout)) return std::nullopt;
  std::string reply;
  const auto deadline = Clock::now() + kDescriptionReadBudget;
  while (reply.size() < kDescriptionMaxBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    auto chunk = (*stream)->recv_some(kDescriptionReadChunk, std::min(left, kDescriptionReceiveTimeout));
    if (!chunk || chunk->empty()) break;
    reply += *chunk;
  }
  return upnp_info_from_reply(reply);
}

}  // namespace

std::vector<std::pair<std::string, UpnpInfo>> fetch_upnp_descriptions(
    platform::Network& net, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::pair<std::string, UpnpInfo>> out;
  for (const auto& [host, address] : pairs) {
    if (auto info = fetch_one(net, host, address)) out.emplace_back(host, std::move(*info));
  }
  return out;
}

Result<UpnpByHost> ssdp_discover(platform::Network& net) {
  std::map<std::string, std::string> locations;
  {
    auto socket = net.open_udp();
    if (!socket) return UpnpByHost{};
    platform::UdpSocket& s = **socket;
    if (!s.bind({Ipv4(0), 0})) return UpnpByHost{};
    (void)s.send_to(build_msearch_request(), {*parse_ipv4(kSsdpMulticastHost), kSsdpPort});
    const auto start = Clock::now();
    while (Clock::now() - start < kSsdpAnswerWindow) {
      auto got = s.recv_from(kSsdpReceiveTimeout, kSsdpAnswerBufferBytes);
      if (!got || !got->has_value()) continue;
      const platform::Datagram& d = **got;
      const std::string from = d.from.ip.to_string();
      if (locations.count(from)) continue;
      if (auto location = parse_ssdp_location(d.data)) locations.emplace(from, std::move(*location));
    }
  }
  if (locations.empty()) return UpnpByHost{};
  const std::vector<std::pair<std::string, std::string>> pairs(locations.begin(), locations.end());
  // One pair per job on at most 16 threads: the same bound as cutting the
  // list into 16 chunks, but a slow host holds up no one else's pairs.
  auto fetched = run_bounded<std::vector<std::pair<std::string, UpnpInfo>>>(
      pairs.size(), kMaxDescriptionThreads, [&](std::size_t i) { return fetch_upnp_descriptions(net, {pairs[i]}); });
  if (!fetched) return fetched.error();
  UpnpByHost result;
  for (auto& one : *fetched) {
    for (auto& [host, info] : one) result[host] = std::move(info);
  }
  return result;
}

}  // namespace cv::lan
