#include "platform/fake_network.h"

#include <arpa/inet.h>

#include <deque>

namespace cv::platform {

struct FakeNetwork::State {
  std::mutex mu;
  ConnectHandler connect_handler;
  UdpResponder udp_responder;
  std::optional<NetError> open_udp_error;
  std::optional<NetError> bind_error;
  Ipv4 local_address;
  std::optional<Ipv4> default_gateway;
  std::vector<Ipv4> gateway_queries;
  std::vector<FakeUdpSend> sends;
  std::vector<FakeConnect> connects;
  int udp_opened = 0;
};

namespace {

class FakeUdpSocket : public UdpSocket {
 public:
  explicit FakeUdpSocket(std::shared_ptr<FakeNetwork::State> state) : state_(std::move(state)) {}

  NetStatus bind(SocketAddress local) override {
    std::lock_guard lock(state_->mu);
    if (state_->bind_error) return *state_->bind_error;
    local_ = local;
    return {};
  }
  NetStatus connect(SocketAddress remote) override {
    std::lock_guard lock(state_->mu);
    peer_ = remote;
    local_.ip = state_->local_address;
    return {};
  }
  NetResult<SocketAddress> local_address() override {
    std::lock_guard lock(state_->mu);
    return local_;
  }
  NetStatus set_reuse_address(bool) override { return {}; }
  NetStatus set_broadcast(bool) override { return {}; }
  NetStatus join_multicast(Ipv4, Ipv4) override { return {}; }
  NetStatus set_multicast_ttl(int) override { return {}; }
  NetStatus set_multicast_interface(Ipv4) override { return {}; }
  NetStatus set_multicast_loop(bool) override { return {}; }

  NetResult<std::size_t> send_to(std::string_view data, SocketAddress to) override {
    FakeUdpSend sent{to, std::string(data)};
    FakeNetwork::UdpResponder responder;
    {
      std::lock_guard lock(state_->mu);
      state_->sends.push_back(sent);
      responder = state_->udp_responder;
    }
    if (responder) {
      for (Datagram& d : responder(sent)) incoming_.push_back(std::move(d));
    }
    return data.size();
  }

  NetResult<std::optional<Datagram>> recv_from(std::chrono::milliseconds, std::size_t max_bytes) override {
    if (incoming_.empty()) return std::optional<Datagram>();
    Datagram d = std::move(incoming_.front());
    incoming_.pop_front();
    if (d.data.size() > max_bytes) d.data.resize(max_bytes);
    return std::optional<Datagram>(std::move(d));
  }

 private:
  std::shared_ptr<FakeNetwork::State> state_;
  SocketAddress local_;
  std::optional<SocketAddress> peer_;
  std::deque<Datagram> incoming_;
};

}  // namespace

FakeTcpStream::FakeTcpStream(std::string reply, std::shared_ptr<std::string> sent)
    : reply_(std::move(reply)), sent_(sent ? std::move(sent) : std::make_shared<std::string>()) {}

NetStatus FakeTcpStream::send_all(std::string_view data, std::chrono::milliseconds) {
  sent_->append(data);
  return {};
}

NetResult<std::string> FakeTcpStream::recv_some(std::size_t max_bytes, std::chrono::milliseconds) {
  const std::string chunk = reply_.substr(offset_, max_bytes == 0 ? 1 : max_bytes);
  offset_ += chunk.size();
  return chunk;
}

FakeNetwork::FakeNetwork() : state_(std::make_shared<State>()) {}

void FakeNetwork::set_connect_handler(ConnectHandler handler) {
  std::lock_guard lock(state_->mu);
  state_->connect_handler = std::move(handler);
}
void FakeNetwork::set_udp_responder(UdpResponder responder) {
  std::lock_guard lock(state_->mu);
  state_->udp_responder = std::move(responder);
}
void FakeNetwork::set_open_udp_error(std::optional<NetError> error) {
  std::lock_guard lock(state_->mu);
  state_->open_udp_error = std::move(error);
}
void FakeNetwork::set_bind_error(std::optional<NetError> error) {
  std::lock_guard lock(state_->mu);
  state_->bind_error = std::move(error);
}
void FakeNetwork::set_local_address(Ipv4 ip) {
  std::lock_guard lock(state_->mu);
  state_->local_address = ip;
}
void FakeNetwork::set_default_gateway(std::optional<Ipv4> gateway) {
  std::lock_guard lock(state_->mu);
  state_->default_gateway = gateway;
}

std::vector<FakeUdpSend> FakeNetwork::udp_sends() const {
  std::lock_guard lock(state_->mu);
  return state_->sends;
}
std::vector<FakeConnect> FakeNetwork::connects() const {
  std::lock_guard lock(state_->mu);
  return state_->connects;
}
int FakeNetwork::udp_opened() const {
  std::lock_guard lock(state_->mu);
  return state_->udp_opened;
}

NetResult<std::unique_ptr<UdpSocket>> FakeNetwork::open_udp() {
  std::lock_guard lock(state_->mu);
  if (state_->open_udp_error) return *state_->open_udp_error;
  ++state_->udp_opened;
  return std::unique_ptr<UdpSocket>(std::make_unique<FakeUdpSocket>(state_));
}

NetResult<std::unique_ptr<TcpStream>> FakeNetwork::connect_attempt(FakeConnect attempt) {
  ConnectHandler handler;
  {
    std::lock_guard lock(state_->mu);
    state_->connects.push_back(attempt);
    handler = state_->connect_handler;
  }
  if (!handler) return NetError::timed_out();
  return handler(attempt);
}

NetResult<std::unique_ptr<TcpStream>> FakeNetwork::tcp_connect(SocketAddress to, std::chrono::milliseconds timeout) {
  return connect_attempt(FakeConnect{to, to.ip.to_string(), timeout});
}

NetResult<std::unique_ptr<TcpStream>> FakeNetwork::tcp_connect_literal(std::string_view ip_literal, std::uint16_t port,
                                                                       std::chrono::milliseconds timeout) {
  const std::string text(ip_literal);
  in_addr v4{};
  in6_addr v6{};
  SocketAddress to{Ipv4(0), port};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    to.ip = Ipv4(ntohl(v4.s_addr));
  } else if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
    return NetError::other("not an IP address: " + text);
  }
  return connect_attempt(FakeConnect{to, text, timeout});
}

std::optional<Ipv4> FakeNetwork::default_gateway(Ipv4 local) {
  std::lock_guard lock(state_->mu);
  state_->gateway_queries.push_back(local);
  return state_->default_gateway;
}

std::vector<Ipv4> FakeNetwork::gateway_queries() const {
  std::lock_guard lock(state_->mu);
  return state_->gateway_queries;
}

}  // namespace cv::platform
