#include "platform/linux/icmp_echo.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace cv::platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPayloadBytes = 32;  // what the Windows tool sends
constexpr std::size_t kReplyBuffer = 1500;

std::uint16_t checksum(const unsigned char* data, std::size_t len) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < len; i += 2) sum += static_cast<std::uint32_t>((data[i] << 8) | data[i + 1]);
  if (len % 2 != 0) sum += static_cast<std::uint32_t>(data[len - 1] << 8);
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

bool is_permission_errno(int code) { return code == EPERM || code == EACCES; }

std::uint16_t next_sequence() {
  static std::atomic<std::uint16_t> sequence{static_cast<std::uint16_t>(::getpid())};
  return sequence.fetch_add(1);
}

// What differs between the two protocol versions.
struct EchoKind {
  int family;
  int protocol;
  unsigned char request;
  unsigned char reply;
  bool ip_header_on_raw;  // raw IPv4 sockets deliver the IP header, raw IPv6 ones do not
};

constexpr EchoKind kEchoV4{AF_INET, IPPROTO_ICMP, ICMP_ECHO, ICMP_ECHOREPLY, true};
constexpr EchoKind kEchoV6{AF_INET6, IPPROTO_ICMPV6, ICMP6_ECHO_REQUEST, ICMP6_ECHO_REPLY, false};

bool same_peer(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    sockaddr_in x{}, y{};
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  sockaddr_in6 x{}, y{};
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
}

NetResult<std::optional<EchoReply>> echo(const EchoKind& kind, const sockaddr_storage& to, socklen_t to_len,
                                         std::chrono::milliseconds wait) {
  bool raw = false;
  UniqueFd fd(::socket(kind.family, SOCK_DGRAM | SOCK_CLOEXEC, kind.protocol));
  if (!fd.valid()) {
    const int dgram_error = errno;
    fd = UniqueFd(::socket(kind.family, SOCK_RAW | SOCK_CLOEXEC, kind.protocol));
    if (!fd.valid()) {
      const int raw_error = errno;
      // Said as what it is: a refused right of this program, not a network
      // that blocks it (which a refused send still reports).
      if (is_permission_errno(dgram_error) && is_permission_errno(raw_error)) {
        return NetError{NetErrorKind::kPermission, raw_error, std::string(kNoIcmpSocketRight)};
      }
      return NetError::from_errno(dgram_error);
    }
    raw = true;
  }

  // The datagram socket rewrites the identifier to its own port; the raw one
  // sees every echo reply of the host, so both identifier and sequence are
  // checked there.
  const std::uint16_t id = static_cast<std::uint16_t>(::getpid() ^ 0x5a5a);
  const std::uint16_t seq = next_sequence();
  std::array<unsigned char, 8 + kPayloadBytes> packet{};
  packet[0] = kind.request;
  packet[4] = static_cast<unsigned char>(id >> 8);
  packet[5] = static_cast<unsigned char>(id);
  packet[6] = static_cast<unsigned char>(seq >> 8);
  packet[7] = static_cast<unsigned char>(seq);
  for (std::size_t i = 0; i < kPayloadBytes; ++i) packet[8 + i] = static_cast<unsigned char>('a' + i % 23);
  // ICMPv6 checksums cover a pseudo-header the kernel fills in itself.
  if (kind.family == AF_INET) {
    const std::uint16_t sum = checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);
  }

  const auto start = Clock::now();
  const auto deadline = start + wait;
  if (::sendto(fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), to_len) < 0) {
    return NetError::from_errno(errno);
  }

  std::array<unsigned char, kReplyBuffer> buffer{};
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::optional<EchoReply>();
    pollfd p{fd.get(), POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NetError::from_errno(errno);
    if (n == 0) return std::optional<EchoReply>();
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    const ssize_t got =
        ::recvfrom(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return NetError::from_errno(errno);
    }
    if (!same_peer(from, to)) continue;
    std::size_t offset = 0;
    int ttl = 0;
    if (raw && kind.ip_header_on_raw) {
      if (got < 20) continue;
      offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
      ttl = buffer[8];
    }
    if (static_cast<std::size_t>(got) < offset + 8) continue;
    const unsigned char* icmp = buffer.data() + offset;
    if (icmp[0] != kind.reply) continue;
    const auto reply_id = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
    const auto reply_seq = static_cast<std::uint16_t>((icmp[6] << 8) | icmp[7]);
    if (reply_seq != seq || (raw && reply_id != id)) continue;
    EchoReply reply;
    reply.rtt = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    reply.ttl = ttl;
    return std::optional<EchoReply>(reply);
  }
}

}  // namespace

bool lacks_icmp_socket_right(const NetError& e) { return e.message == kNoIcmpSocketRight; }

NetResult<std::optional<EchoReply>> icmp_echo(Ipv4 target, std::chrono::milliseconds wait) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(target.value);
  sockaddr_storage storage{};
  std::memcpy(&storage, &to, sizeof to);
  return echo(kEchoV4, storage, sizeof to, wait);
}

NetResult<std::optional<EchoReply>> icmp_echo6(const std::array<std::uint8_t, 16>& target,
                                               std::chrono::milliseconds wait) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  std::memcpy(&to.sin6_addr, target.data(), target.size());
  sockaddr_storage storage{};
  std::memcpy(&storage, &to, sizeof to);
  return echo(kEchoV6, storage, sizeof to, wait);
}

}  // namespace cv::platform::detail
