// The Linux stand-ins for the Windows tools the LAN code runs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/error_text.h"
#include "platform/linux/device_lists.h"
#include "platform/linux/icmp_echo.h"
#include "platform/linux/tool_render.h"
#include "platform/linux/unique_fd.h"
#include "platform/system_tools.h"

namespace cv::platform {

namespace {

using Clock = std::chrono::steady_clock;
using detail::InterfaceAddress;
using detail::UniqueFd;

// The link dump: a kernel answers at once; a few datagrams of a page each.
constexpr std::chrono::seconds kNetlinkReplyWait{1};
constexpr std::size_t kNetlinkBufferBytes = 32 * 1024;
constexpr int kMaxNetlinkDatagrams = 256;

// Limits of the ping stand-in's own arguments.
constexpr int kMaxPingCount = 10;
constexpr int kMaxPingWaitMs = 10000;
constexpr std::chrono::milliseconds kPauseBetweenEchoes{1000};
// A helper tool (name lookup, wireless tools) gets at most this much, and
// never more than is left of the caller's limit.
constexpr std::chrono::milliseconds kHelperToolTimeout{5000};

ProcessOutput output(std::uint32_t code, std::string out, std::string err = {}) {
  ProcessOutput o;
  o.exit_code = code;
  o.out = std::move(out);
  o.err = std::move(err);
  return o;
}

Result<std::string> read_file(const char* path) {
  std::ifstream in(path);
  if (!in) return make_error(last_os_error_text());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The kernel's kind of every link, from a netlink dump; empty when the
// kernel does not answer.
std::map<std::string, std::string> link_kinds() {
  std::map<std::string, std::string> kinds;
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return kinds;
  timeval wait{};
  wait.tv_sec = kNetlinkReplyWait.count();
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  struct {
    nlmsghdr header;
    ifinfomsg link;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.link.ifi_family = AF_UNSPEC;
  if (::send(fd.get(), &request, request.header.nlmsg_len, 0) < 0) return kinds;
  std::string buffer(kNetlinkBufferBytes, '\0');
  for (int i = 0; i < kMaxNetlinkDatagrams; ++i) {
    const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    if (!detail::read_link_kinds(std::string_view(buffer.data(), static_cast<std::size_t>(got)), kinds)) break;
  }
  return kinds;
}

std::vector<InterfaceAddress> interface_addresses() {
  std::vector<InterfaceAddress> list;
  const std::map<std::string, std::string> kinds = link_kinds();
  std::set<std::string> routed;
  if (Result<std::string> route = read_file("/proc/net/route"); route.ok()) {
    routed = detail::default_route_interfaces(*route);
  }
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return list;
  for (ifaddrs* a = head; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in sa{};
    std::memcpy(&sa, a->ifa_addr, sizeof sa);
    const auto kind = kinds.find(a->ifa_name);
    InterfaceAddress entry{a->ifa_name, Ipv4(ntohl(sa.sin_addr.s_addr)), ::if_nametoindex(a->ifa_name)};
    entry.virtual_switch =
        kind != kinds.end() && detail::is_virtual_switch(kind->second, routed.count(a->ifa_name) > 0);
    list.push_back(std::move(entry));
  }
  ::freeifaddrs(head);
  return list;
}

// ---- arp -a

bool is_arp(const std::vector<std::string>& argv) { return argv == std::vector<std::string>{"arp", "-a"}; }

Result<ProcessOutput> run_arp(const std::vector<std::string>&, const ProcessOptions&) {
  Result<std::string> table = read_file("/proc/net/arp");
  if (!table.ok()) return table.error();
  std::string text = detail::render_windows_arp(*table, interface_addresses());
  const bool empty = text.starts_with("No ARP Entries");
  return output(empty ? 1 : 0, std::move(text));
}

// ---- ping -n <count> -w <ms> <host>

bool is_ping(const std::vector<std::string>& argv) {
  return argv.size() == 6 && argv[0] == "ping" && argv[1] == "-n" && argv[3] == "-w";
}

std::optional<int> small_number(const std::string& text, int max) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > max) return std::nullopt;
  return v;
}

// The end of a stand-in's run: the caller's limit, if it set one.
std::optional<Clock::time_point> deadline_of(const ProcessOptions& options) {
  if (!options.timeout) return std::nullopt;
  return Clock::now() + *options.timeout;
}

// A helper tool's output when it ran to success within its share of the
// deadline; `expired` is set when the deadline left it no time or ended it.
std::optional<std::string> helper_output(const std::vector<std::string>& argv,
                                         std::optional<Clock::time_point> deadline, bool& expired) {
  ProcessOptions helper;
  helper.timeout = kHelperToolTimeout;
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) {
      expired = true;
      return std::nullopt;
    }
    helper.timeout = std::min(*helper.timeout, left);
  }
  Result<ProcessOutput> run = system_process_runner().run(argv, helper);
  if (run.ok() && run->timed_out && deadline && Clock::now() >= *deadline) expired = true;
  if (!run.ok() || !run->success()) return std::nullopt;
  return run->out;
}

struct NameLookup {
  std::optional<Ipv4> ip;
  bool timed_out = false;
};

// A name is looked up by a child ("getent ahostsv4", the same resolver
// getaddrinfo uses) rather than in process, because a resolver that does not
// answer could otherwise hold the caller past its limit. getent asks with
// AI_ADDRCONFIG: where the system has no IPv4 address but loopback, names
// do not resolve.
NameLookup resolve_ipv4(const std::string& host, std::optional<Clock::time_point> deadline) {
  if (const auto literal = parse_ipv4(host)) return NameLookup{literal, false};
  NameLookup lookup;
  // The resolver would read "010.0.0.5" as octal (8.0.0.5), "127.1" as
  // 127.0.0.1: forms no socket of ours takes as an address are no name either.
  if (in_addr legacy{}; ::inet_aton(host.c_str(), &legacy) != 0) return lookup;
  if (auto out = helper_output({"getent", "ahostsv4", "--", host}, deadline, lookup.timed_out)) {
    lookup.ip = detail::first_ipv4_of_getent(*out);
  }
  return lookup;
}

Result<ProcessOutput> run_ping(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const std::optional<int> count = small_number(argv[2], kMaxPingCount);
  const std::optional<int> wait = small_number(argv[4], kMaxPingWaitMs);
  const std::string& host = argv[5];
  if (!count || !wait) return output(1, "Bad value for option.\r\n");
  // The host is never read as an option; anything but an address or a name is refused.
  if (!is_safe_tool_host(host)) return output(1, "Ping request could not find host " + host + ".\r\n");
  const auto limit = deadline_of(options);
  // An IPv6 literal is pinged over ICMPv6; names are looked up as IPv4.
  std::optional<std::array<std::uint8_t, 16>> ip6;
  if (std::array<std::uint8_t, 16> bytes{}; ::inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1) ip6 = bytes;
  NameLookup lookup;
  if (!ip6) lookup = resolve_ipv4(host, limit);
  if (lookup.timed_out) {
    ProcessOutput o = output(128 + SIGKILL, {});
    o.timed_out = true;
    return o;
  }
  if (!ip6 && !lookup.ip) {
    return output(1, "Ping request could not find host " + host + ". Please check the name and try again.\r\n");
  }
  std::string ip_text;
  if (ip6) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, ip6->data(), text, sizeof text);
    ip_text = text;
  } else {
    ip_text = lookup.ip->to_string();
  }
  auto send_echo = [&](std::chrono::milliseconds budget) {
    return ip6 ? detail::icmp_echo6(*ip6, budget) : detail::icmp_echo(*lookup.ip, budget);
  };
  const auto deadline = limit.value_or(Clock::time_point::max());
  std::string out = detail::ping_header_line(host, ip_text);
  std::string err;
  int received = 0;
  bool timed_out = false;
  for (int i = 0; i < *count; ++i) {
    if (i > 0) {
      auto pause = std::chrono::duration_cast<Clock::duration>(kPauseBetweenEchoes);
      if (deadline != Clock::time_point::max()) {
        pause = std::max(Clock::duration::zero(), std::min(pause, deadline - Clock::now()));
      }
      std::this_thread::sleep_for(pause);
    }
    auto budget = std::chrono::milliseconds(*wait);
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        break;
      }
      budget = std::min(budget, left);
    }
    auto echo = send_echo(budget);
    if (!echo.ok()) {
      const NetError& e = echo.error();
      if (e.kind == NetErrorKind::kUnreachable) {
        out += "Reply from " + ip_text + ": Destination host unreachable.\r\n";
      } else if (detail::lacks_icmp_socket_right(e)) {
        out += "PING: transmit failed. " + e.message + ".\r\n";
        err += e.message + "\r\n";
      } else {
        out += "PING: transmit failed. General failure.\r\n";
        err += e.message + "\r\n";
      }
      continue;
    }
    if (echo->has_value()) {
      ++received;
      out += ip6 ? detail::ping6_reply_line(ip_text, (*echo)->rtt)
                 : detail::ping_reply_line(ip_text, (*echo)->rtt, (*echo)->ttl);
    } else {
      out += "Request timed out.\r\n";
    }
  }
  const int sent = *count;
  out += "\r\nPing statistics for " + ip_text + ":\r\n    Packets: Sent = " + std::to_string(sent) +
         ", Received = " + std::to_string(received) + ", Lost = " + std::to_string(sent - received) + "\r\n";
  ProcessOutput o = output(received > 0 ? 0 : 1, std::move(out), std::move(err));
  o.timed_out = timed_out;
  return o;
}

// ---- netsh wlan show interfaces

bool is_netsh_wlan(const std::vector<std::string>& argv) {
  return argv == std::vector<std::string>{"netsh", "wlan", "show", "interfaces"};
}

Result<ProcessOutput> run_netsh_wlan(const std::vector<std::string>&, const ProcessOptions& options) {
  // The helpers share the caller's limit, as the one tool they stand in for would.
  const auto deadline = deadline_of(options);
  bool expired = false;
  std::optional<detail::WirelessLink> link;
  if (auto devices =
          helper_output({"nmcli", "-t", "-f", "DEVICE,TYPE,STATE,CONNECTION", "device"}, deadline, expired)) {
    const auto wifi = helper_output({"nmcli", "-t", "-f", "ACTIVE,SSID", "device", "wifi", "list", "--rescan", "no"},
                                    deadline, expired);
    link = detail::wireless_from_nmcli(*devices, wifi.value_or(""));
  }
  if (!link && !expired) {
    if (auto iw_dev = helper_output({"iw", "dev"}, deadline, expired)) {
      if (auto device = detail::wireless_device_from_iw(*iw_dev)) {
        const auto info = helper_output({"iw", "dev", *device, "link"}, deadline, expired);
        link = detail::wireless_from_iw_link(*device, info.value_or(""));
      }
    }
  }
  if (expired) {
    ProcessOutput o = output(128 + SIGKILL, {});
    o.timed_out = true;
    return o;
  }
  if (!link) return output(1, "There is no wireless interface on the system.\r\n");
  return output(0, detail::render_netsh_wlan(*link));
}

// ---- powershell Get-NetIPAddress

bool is_interface_script(const std::vector<std::string>& argv) {
  return argv.size() == 5 && argv[0] == "powershell" && argv[1] == "-NoProfile" && argv[2] == "-NonInteractive" &&
         argv[3] == "-Command" && argv[4].starts_with("Get-NetIPAddress -AddressFamily IPv4 ");
}

Result<ProcessOutput> run_interface_script(const std::vector<std::string>&, const ProcessOptions&) {
  return output(0, detail::render_interface_json(interface_addresses()));
}

std::vector<ToolStandIn> linux_stand_ins() {
  std::vector<ToolStandIn> stand_ins = {
      {"arp", is_arp, run_arp},
      {"ping", is_ping, run_ping},
      {"netsh wlan", is_netsh_wlan, run_netsh_wlan},
      {"Get-NetIPAddress", is_interface_script, run_interface_script},
  };
  for (ToolStandIn& s : device_list_stand_ins()) stand_ins.push_back(std::move(s));
  return stand_ins;
}

}  // namespace

ProcessRunner& system_tools() {
  // Never destroyed: a blocking job (the network watcher's fingerprint, a
  // scan) may still be running a tool while the process exits.
  static auto* runner = new StandInRunner(linux_stand_ins(), system_process_runner());
  return *runner;
}

}  // namespace cv::platform
