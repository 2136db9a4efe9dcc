#include "platform/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace cv::platform {
namespace {

using namespace std::chrono_literals;

const Ipv4 kLoopback(127, 0, 0, 1);

TEST(NetError, KindsFromErrno) {
  const struct {
    int code;
    NetErrorKind kind;
  } cases[] = {
      {ECONNREFUSED, NetErrorKind::kRefused},    {ETIMEDOUT, NetErrorKind::kTimedOut},
      {ENETUNREACH, NetErrorKind::kUnreachable}, {EHOSTUNREACH, NetErrorKind::kUnreachable},
      {EPERM, NetErrorKind::kPermission},        {EACCES, NetErrorKind::kPermission},
      {EADDRINUSE, NetErrorKind::kOther},
  };
  for (const auto& c : cases) {
    const NetError e = NetError::from_errno(c.code);
    EXPECT_EQ(e.kind, c.kind) << c.code;
    EXPECT_EQ(e.os_code, c.code);
    EXPECT_NE(e.message.find("(os error " + std::to_string(c.code) + ")"), std::string::npos) << e.message;
  }
}

TEST(UdpSocket, LoopbackRoundTripAndTimeout) {
  Network& net = system_network();
  auto server = net.open_udp();
  ASSERT_TRUE(server.ok()) << server.error().message;
  ASSERT_TRUE((*server)->bind({kLoopback, 0}));
  const auto server_addr = (*server)->local_address();
  ASSERT_TRUE(server_addr.ok());
  ASSERT_NE(server_addr->port, 0);

  auto client = net.open_udp();
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE((*client)->bind({Ipv4(0), 0}));
  ASSERT_TRUE((*client)->set_broadcast(true));
  auto sent = (*client)->send_to("hello", *server_addr);
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  EXPECT_EQ(*sent, 5u);

  auto got = (*server)->recv_from(1000ms, 3);
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->data, "hel") << "cut to max_bytes";
  EXPECT_EQ((*got)->from.ip, kLoopback);

  const auto start = std::chrono::steady_clock::now();
  auto none = (*server)->recv_from(50ms);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
}

TEST(UdpSocket, ConnectPicksALocalAddressWithoutSending) {
  auto s = system_network().open_udp();
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE((*s)->bind({Ipv4(0), 0}));
  ASSERT_TRUE((*s)->connect({kLoopback, 9}));
  auto local = (*s)->local_address();
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->ip, kLoopback);
}

TEST(UdpSocket, MulticastOptions) {
  auto s = system_network().open_udp();
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE((*s)->set_reuse_address(true));
  EXPECT_TRUE((*s)->set_multicast_ttl(2));
  EXPECT_TRUE((*s)->set_multicast_loop(false));
  EXPECT_FALSE((*s)->set_multicast_ttl(-5)) << "the system refuses a negative TTL";
}

// A listener on loopback that accepts one connection and echoes until EOF.
class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

EchoServer::EchoServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopback.value);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(fd_, 1);
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([fd = fd_] {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) return;
    char buf[256];
    for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) ::send(c, buf, static_cast<size_t>(n), 0);
    ::close(c);
  });
}

EchoServer::~EchoServer() {
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
}

TEST(TcpStream, ConnectSendReceive) {
  EchoServer server;
  auto conn = system_network().tcp_connect({kLoopback, server.port()}, 1000ms);
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  ASSERT_TRUE((*conn)->send_all("ping", 1000ms));
  std::string got;
  while (got.size() < 4) {
    auto chunk = (*conn)->recv_some(16, 1000ms);
    ASSERT_TRUE(chunk.ok()) << chunk.error().message;
    ASSERT_FALSE(chunk->empty());
    got += *chunk;
  }
  EXPECT_EQ(got, "ping");
  auto idle = (*conn)->recv_some(16, 30ms);
  ASSERT_FALSE(idle.ok());
  EXPECT_EQ(idle.error().kind, NetErrorKind::kTimedOut);
  (*conn)->shutdown_write();
  auto eof = (*conn)->recv_some(16, 1000ms);
  ASSERT_TRUE(eof.ok());
  EXPECT_EQ(*eof, "");
}

TEST(TcpStream, RefusedIsToldApart) {
  std::uint16_t closed_port = 0;
  {
    EchoServer server;  // take a free port, then let it go
    closed_port = server.port();
    auto c = system_network().tcp_connect({kLoopback, closed_port}, 500ms);  // let the accept return
  }
  auto conn = system_network().tcp_connect({kLoopback, closed_port}, 500ms);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().kind, NetErrorKind::kRefused);
  EXPECT_EQ(conn.error().os_code, ECONNREFUSED);

  auto literal = system_network().tcp_connect_literal("::1", closed_port, 500ms);
  ASSERT_FALSE(literal.ok());
  EXPECT_NE(literal.error().kind, NetErrorKind::kTimedOut);
  auto name = system_network().tcp_connect_literal("localhost", closed_port, 500ms);
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error().kind, NetErrorKind::kOther) << "no name is resolved";
}

}  // namespace
}  // namespace cv::platform
