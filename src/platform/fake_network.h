// Test double of Network: records what the code under test sends and
// answers from scripts. Thread-safe; sockets it hands out share its state.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace cv::platform {

struct FakeUdpSend {
  SocketAddress to;
  std::string data;
};

struct FakeConnect {
  SocketAddress to;     // for tcp_connect_literal of an IPv6 text: 0.0.0.0 with the port
  std::string literal;  // the text given to tcp_connect_literal, else to.ip as text
  std::chrono::milliseconds timeout{0};
};

// A stream that answers every recv_some from `reply` (then end of stream)
// and keeps what was sent.
class FakeTcpStream : public TcpStream {
 public:
  explicit FakeTcpStream(std::string reply = {}, std::shared_ptr<std::string> sent = nullptr);

  NetStatus send_all(std::string_view data, std::chrono::milliseconds timeout) override;
  NetResult<std::string> recv_some(std::size_t max_bytes, std::chrono::milliseconds timeout) override;
  void shutdown_write() override {}

 private:
  std::string reply_;
  std::size_t offset_ = 0;
  std::shared_ptr<std::string> sent_;
};

class FakeNetwork : public Network {
 public:
  using ConnectHandler = std::function<NetResult<std::unique_ptr<TcpStream>>(const FakeConnect& attempt)>;
  // Datagrams a peer sends back to the socket that sent `sent`.
  using UdpResponder = std::function<std::vector<Datagram>(const FakeUdpSend& sent)>;

  FakeNetwork();

  // Without a handler every connect times out (kTimedOut).
  void set_connect_handler(ConnectHandler handler);
  void set_udp_responder(UdpResponder responder);
  // The next open_udp() calls fail with this error until cleared.
  void set_open_udp_error(std::optional<NetError> error);
  // bind() of every socket fails with this error until cleared.
  void set_bind_error(std::optional<NetError> error);
  // The address local_address() reports after connect(); unset: 0.0.0.0.
  void set_local_address(Ipv4 ip);
  // What default_gateway() answers, whatever it is asked for.
  void set_default_gateway(std::optional<Ipv4> gateway);
  // The local addresses default_gateway() was asked for, in order.
  std::vector<Ipv4> gateway_queries() const;

  std::vector<FakeUdpSend> udp_sends() const;
  std::vector<FakeConnect> connects() const;
  int udp_opened() const;

  NetResult<std::unique_ptr<UdpSocket>> open_udp() override;
  NetResult<std::unique_ptr<TcpStream>> tcp_connect(SocketAddress to, std::chrono::milliseconds timeout) override;
  NetResult<std::unique_ptr<TcpStream>> tcp_connect_literal(std::string_view ip_literal, std::uint16_t port,
                                                            std::chrono::milliseconds timeout) override;
  std::optional<Ipv4> default_gateway(Ipv4 local) override;

  struct State;

 private:
  NetResult<std::unique_ptr<TcpStream>> connect_attempt(FakeConnect attempt);

  std::shared_ptr<State> state_;
};

}  // namespace cv::platform
