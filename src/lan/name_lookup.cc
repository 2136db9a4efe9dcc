#include "lan/name_lookup.h"

#include <optional>

#include "common/ipv4.h"
#include "common/text.h"
#include "lan/dns_ptr.h"
#include "lan/netbios_messages.h"
#include "lan/worker_threads.h"

namespace cv::lan {
namespace {

using Clock = std::chrono::steady_clock;

// Sends `query` to `peer` and waits once for its answer. A datagram from
// anyone else is not the answer.
std::optional<std::string> ask(platform::Network& net, std::string_view query, platform::SocketAddress peer,
                               std::chrono::milliseconds wait) {
  auto socket = net.open_udp();
  if (!socket) return std::nullopt;
  platform::UdpSocket& s = **socket;
  if (!s.bind({Ipv4(0), 0})) return std::nullopt;
  if (!s.send_to(query, peer)) return std::nullopt;
  auto got = s.recv_from(wait, kNameReplyBufferBytes);
  if (!got || !got->has_value()) return std::nullopt;
  if ((*got)->from != peer) return std::nullopt;
  return std::move((*got)->data);
}

std::optional<std::string> netbios_name(platform::Network& net, const std::string& host) {
  const auto ip = parse_ipv4(host);
  if (!ip) return std::nullopt;
  const auto q = build_node_status_query();
  const std::string_view query(reinterpret_cast<const char*>(q.data()), q.size());
  auto reply = ask(net, query, {*ip, kNetbiosPort}, kNetbiosReceiveTimeout);
  if (!reply) return std::nullopt;
  return parse_node_status_reply(*reply);
}

std::optional<std::string> ptr_name(platform::Network& net, const std::string& host, Ipv4 server) {
  const auto ip = parse_ipv4(trim_ws(host));
  if (!ip) return std::nullopt;
  auto reply = ask(net, build_ptr_query(*ip), {server, kDnsPort}, kDnsReceiveTimeout);
  if (!reply) return std::nullopt;
  return parse_ptr_reply(*reply);
}

template <typename Lookup>
Result<NamesByHost> in_parallel(const std::vector<std::string>& hosts, Lookup lookup) {
  auto found = run_bounded<std::optional<std::string>>(hosts.size(), kMaxLookupThreads,
                                                       [&](std::size_t i) { return lookup(hosts[i]); });
  if (!found) return found.error();
  NamesByHost names;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if ((*found)[i]) names[hosts[i]] = std::move(*(*found)[i]);
  }
  return names;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> netbios_names(platform::Network& net,
                                                               const std::vector<std::string>& hosts) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& host : hosts) {
    if (auto name = netbios_name(net, host)) out.emplace_back(host, std::move(*name));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> reverse_dns_names(platform::Network& net,
                                                                   const std::vector<std::string>& hosts,
                                                                   std::string_view dns_server) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto server = parse_ipv4(trim_ws(dns_server));
  if (!server) return out;
  for (const auto& host : hosts) {
    if (auto name = ptr_name(net, host, *server)) out.emplace_back(host, std::move(*name));
  }
  return out;
}

Result<NamesByHost> netbios_names_parallel(platform::Network& net, const std::vector<std::string>& hosts) {
  return in_parallel(hosts, [&](const std::string& host) { return netbios_name(net, host); });
}

Result<NamesByHost> reverse_dns_parallel(platform::Network& net, const std::vector<std::string>& hosts,
                                         std::string_view dns_server) {
  const std::string server_text = trim_ws(dns_server);
  if (server_text.empty()) return NamesByHost{};
  const auto server = parse_ipv4(server_text);
  if (!server) return NamesByHost{};
  return in_parallel(hosts, [&](const std::string& host) { return ptr_name(net, host, *server); });
}

}  // namespace cv::lan
