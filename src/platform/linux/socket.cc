#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/tool_render.h"
#include "platform/linux/unique_fd.h"
#include "platform/socket.h"

namespace cv::platform {
namespace {

using Clock = std::chrono::steady_clock;
using detail::UniqueFd;

sockaddr_in to_sockaddr(SocketAddress a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(a.port);
  sa.sin_addr.s_addr = htonl(a.ip.value);
  return sa;
}

SocketAddress from_sockaddr(const sockaddr_in& sa) {
  return SocketAddress{Ipv4(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port)};
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 error (errno set).
int wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    return 1;
  }
}

NetStatus check(int rc) {
  if (rc < 0) return NetError::from_errno(errno);
  return {};
}

class LinuxUdpSocket : public UdpSocket {
 public:
  explicit LinuxUdpSocket(UniqueFd fd) : fd_(std::move(fd)) {}

  NetStatus bind(SocketAddress local) override {
    const sockaddr_in sa = to_sockaddr(local);
    return check(::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
  }
  NetStatus connect(SocketAddress remote) override {
    const sockaddr_in sa = to_sockaddr(remote);
    return check(::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
  }
  NetResult<SocketAddress> local_address() override {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len) < 0) return NetError::from_errno(errno);
    return from_sockaddr(sa);
  }
  NetStatus set_reuse_address(bool on) override { return set_int(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
  NetStatus set_broadcast(bool on) override { return set_int(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
  NetStatus join_multicast(Ipv4 group, Ipv4 interface) override {
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(group.value);
    m.imr_interface.s_addr = htonl(interface.value);
    return check(::setsockopt(fd_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m));
  }
  NetStatus set_multicast_ttl(int ttl) override { return set_int(IPPROTO_IP, IP_MULTICAST_TTL, ttl); }
  NetStatus set_multicast_interface(Ipv4 interface) override {
    in_addr a{};
    a.s_addr = htonl(interface.value);
    return check(::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a));
  }
  NetStatus set_multicast_loop(bool on) override { return set_int(IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0); }

  NetResult<std::size_t> send_to(std::string_view data, SocketAddress to) override {
    const sockaddr_in sa = to_sockaddr(to);
    while (true) {
      const ssize_t n = ::sendto(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return NetError::from_errno(errno);
      return static_cast<std::size_t>(n);
    }
  }

  NetResult<std::optional<Datagram>> recv_from(std::chrono::milliseconds timeout, std::size_t max_bytes) override {
    const auto deadline = Clock::now() + timeout;
    std::string buffer(max_bytes == 0 ? 1 : max_bytes, '\0');
    while (true) {
      const int ready = wait_for(fd_.get(), POLLIN, deadline);
      if (ready < 0) return NetError::from_errno(errno);
      if (ready == 0) return std::optional<Datagram>();
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      const ssize_t n =
          ::recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
      if (n < 0) {
        // Another wake-up took the datagram, or an ICMP error of an earlier
        // send surfaced here; keep waiting while time is left.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) continue;
        return NetError::from_errno(errno);
      }
      buffer.resize(static_cast<std::size_t>(n));
      return std::optional<Datagram>(Datagram{std::move(buffer), from_sockaddr(sa)});
    }
  }

 private:
  NetStatus set_int(int level, int name, int value) {
    return check(::setsockopt(fd_.get(), level, name, &value, sizeof value));
  }

  UniqueFd fd_;
};

class LinuxTcpStream : public TcpStream {
 public:
  explicit LinuxTcpStream(UniqueFd fd) : fd_(std::move(fd)) {}

  NetStatus send_all(std::string_view data, std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    while (!data.empty()) {
      const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::from_errno(errno);
      const int ready = wait_for(fd_.get(), POLLOUT, deadline);
      if (ready < 0) return NetError::from_errno(errno);
      if (ready == 0) return NetError::timed_out();
    }
    return {};
  }

  NetResult<std::string> recv_some(std::size_t max_bytes, std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    std::string buffer(max_bytes == 0 ? 1 : max_bytes, '\0');
    while (true) {
      const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n >= 0) {
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::from_errno(errno);
      const int ready = wait_for(fd_.get(), POLLIN, deadline);
      if (ready < 0) return NetError::from_errno(errno);
      if (ready == 0) return NetError::timed_out();
    }
  }

  void shutdown_write() override { ::shutdown(fd_.get(), SHUT_WR); }

 private:
  UniqueFd fd_;
};

NetResult<std::unique_ptr<TcpStream>> connect_sockaddr(int family, const sockaddr* sa, socklen_t len,
                                                       std::chrono::milliseconds timeout) {
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return NetError::from_errno(errno);
  const auto deadline = Clock::now() + timeout;
  if (::connect(fd.get(), sa, len) < 0) {
    if (errno != EINPROGRESS && errno != EINTR) return NetError::from_errno(errno);
    const int ready = wait_for(fd.get(), POLLOUT, deadline);
    if (ready < 0) return NetError::from_errno(errno);
    if (ready == 0) return NetError::timed_out();
    int err = 0;
    socklen_t err_len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &err_len) < 0) return NetError::from_errno(errno);
    if (err != 0) return NetError::from_errno(err);
  }
  return std::unique_ptr<TcpStream>(std::make_unique<LinuxTcpStream>(std::move(fd)));
}

class LinuxNetwork : public Network {
 public:
  NetResult<std::unique_ptr<UdpSocket>> open_udp() override {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return NetError::from_errno(errno);
    return std::unique_ptr<UdpSocket>(std::make_unique<LinuxUdpSocket>(std::move(fd)));
  }

  NetResult<std::unique_ptr<TcpStream>> tcp_connect(SocketAddress to, std::chrono::milliseconds timeout) override {
    const sockaddr_in sa = to_sockaddr(to);
    return connect_sockaddr(AF_INET, reinterpret_cast<const sockaddr*>(&sa), sizeof sa, timeout);
  }

  NetResult<std::unique_ptr<TcpStream>> tcp_connect_literal(std::string_view ip_literal, std::uint16_t port,
                                                            std::chrono::milliseconds timeout) override {
    const std::string text(ip_literal);
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      return connect_sockaddr(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, timeout);
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
      return connect_sockaddr(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, timeout);
    }
    return NetError::other("not an IP address: " + text);
  }

  std::optional<Ipv4> default_gateway(Ipv4 local) override {
    std::vector<std::string> holders;
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    for (ifaddrs* a = head; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      sockaddr_in sa{};
      std::memcpy(&sa, a->ifa_addr, sizeof sa);
      if (ntohl(sa.sin_addr.s_addr) == local.value) holders.emplace_back(a->ifa_name);
    }
    ::freeifaddrs(head);
    if (holders.empty()) return std::nullopt;
    std::ifstream in("/proc/net/route");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return detail::default_gateway_from_proc_route(text.str(), holders);
  }
};

}  // namespace

Network& system_network() {
  static LinuxNetwork network;
  return network;
}

}  // namespace cv::platform
