// Sockets with time-outs: UDP (broadcast, multicast) and TCP.
//
// Network is the seam: system_network() opens real sockets, FakeNetwork
// (fake_network.h) answers from scripts in tests. Every blocking call takes
// its own time-out; nothing here waits without one. Objects are owned by
// their caller and used from one thread at a time; Network itself is
// thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/ipv4.h"

namespace cv::platform {

struct SocketAddress {
  Ipv4 ip;
  std::uint16_t port = 0;

  std::string to_string() const;  // "192.168.1.2:80"
  auto operator<=>(const SocketAddress&) const = default;
};

// How a socket operation failed. The kinds are what callers act on; the raw
// errno is kept for the callers that count particular numbers.
enum class NetErrorKind {
  kTimedOut,     // our own time-out ran out (os_code 0) or ETIMEDOUT
  kRefused,      // ECONNREFUSED: the peer answered with a reset
  kUnreachable,  // ENETUNREACH, EHOSTUNREACH
  kPermission,   // EPERM, EACCES: the system forbids it
  kOther,
};

struct NetError {
  NetErrorKind kind = NetErrorKind::kOther;
  int os_code = 0;      // raw errno; 0 when no system call failed
  std::string message;  // os_error_text(os_code), or what went wrong

  // Classifies errno `code` and words it with os_error_text().
  static NetError from_errno(int code);
  static NetError timed_out();
  static NetError other(std::string message);
};

// A value or a NetError.
template <typename T>
class NetResult {
 public:
  NetResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}         // NOLINT: implicit by design
  NetResult(NetError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const NetError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, NetError> v_;
};

template <>
class NetResult<void> {
 public:
  NetResult() = default;
  NetResult(NetError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const NetError& error() const { return *error_; }

 private:
  std::optional<NetError> error_;
};

using NetStatus = NetResult<void>;

struct Datagram {
  std::string data;
  SocketAddress from;
};

// An IPv4 UDP socket, closed when destroyed.
class UdpSocket {
 public:
  virtual ~UdpSocket() = default;

  virtual NetStatus bind(SocketAddress local) = 0;  // port 0: the system picks one
  // Fixes the peer; for a datagram socket nothing is sent.
  virtual NetStatus connect(SocketAddress remote) = 0;
  virtual NetResult<SocketAddress> local_address() = 0;

  virtual NetStatus set_reuse_address(bool on) = 0;
  virtual NetStatus set_broadcast(bool on) = 0;
  virtual NetStatus join_multicast(Ipv4 group, Ipv4 interface) = 0;  // interface 0.0.0.0: the system's choice
  virtual NetStatus set_multicast_ttl(int ttl) = 0;
  virtual NetStatus set_multicast_interface(Ipv4 interface) = 0;
  virtual NetStatus set_multicast_loop(bool on) = 0;

  virtual NetResult<std::size_t> send_to(std::string_view data, SocketAddress to) = 0;
  // Waits at most `timeout` for one datagram; a longer one is cut to
  // `max_bytes`. nullopt when none came in time.
  virtual NetResult<std::optional<Datagram>> recv_from(std::chrono::milliseconds timeout,
                                                       std::size_t max_bytes = 65535) = 0;
};

// A connected TCP stream, closed when destroyed.
class TcpStream {
 public:
  virtual ~TcpStream() = default;

  // Sends every byte or fails; kTimedOut when the time ran out first.
  virtual NetStatus send_all(std::string_view data, std::chrono::milliseconds timeout) = 0;
  // Returns what arrived (at most `max_bytes`, at least one byte), "" at the
  // end of the stream, or kTimedOut when nothing came in time.
  virtual NetResult<std::string> recv_some(std::size_t max_bytes, std::chrono::milliseconds timeout) = 0;
  virtual void shutdown_write() = 0;
};

class Network {
 public:
  virtual ~Network() = default;

  virtual NetResult<std::unique_ptr<UdpSocket>> open_udp() = 0;

  // Connects within `timeout`. A reset is kRefused, no route kUnreachable,
  // a forbidden connect kPermission, the time running out kTimedOut.
  virtual NetResult<std::unique_ptr<TcpStream>> tcp_connect(SocketAddress to, std::chrono::milliseconds timeout) = 0;

  // The same for an IPv4 or IPv6 literal ("192.168.1.2", "fd00::5"; no
  // zone index). No name is resolved: any other text is kOther.
  virtual NetResult<std::unique_ptr<TcpStream>> tcp_connect_literal(std::string_view ip_literal, std::uint16_t port,
                                                                    std::chrono::milliseconds timeout) = 0;

  // The next hop of the IPv4 default route of the interface that holds
  // `local` (the lowest metric first), when the routing table has one.
  virtual std::optional<Ipv4> default_gateway(Ipv4 local) = 0;
};

// The real network of the namespace the process runs in; thread-safe.
Network& system_network();

}  // namespace cv::platform
