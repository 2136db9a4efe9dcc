#include "platform/http_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace cv::platform {
namespace {

namespace fs = std::filesystem;

TEST(HttpClient, OnlyHttpsOrAllowedLoopbackHttpIsFetched) {
  struct Case {
    const char* url;
    bool plain;     // with loopback http refused
    bool loopback;  // with loopback http allowed
  };
  const Case cases[] = {
      {"https://updates.example/m.json", true, true},
      {"https://127.0.0.1:8443/m.json", true, true},
      {"http://127.0.0.1:8787/m.json", false, true},
      {"http://127.9.3.1/m.json", false, true},
      {"http://[::1]:8787/m.json", false, true},
      {"http://localhost:8787/m.json", false, true},
      {"http://updates.example/m.json", false, false},
      {"http://127.0.0.1.updates.example/m.json", false, false},
      {"http://127.0.0.1@updates.example/m.json", false, false},
      {"http://127.0.0.1:80@updates.example/", false, false},
      {"http://10.0.0.1/m.json", false, false},
      {"ftp://127.0.0.1/m.json", false, false},
      {"file:///etc/passwd", false, false},
      {"https://", false, false},
      {"https://updates.example/a b", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.plain, is_fetchable_url(c.url, false)) << c.url;
    EXPECT_EQ(c.loopback, is_fetchable_url(c.url, true)) << c.url;
  }
  auto refused = http_get("http://updates.example/m.json", HttpGetOptions{});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ("refused to fetch http://updates.example/m.json: only https URLs are allowed", refused.message());
}

// A free loopback port (closed again; the server binds it right after).
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpClient, AnHttpsServerTheSystemDoesNotTrustIsRefused) {
  std::random_device rd;
  const auto dir = fs::temp_directory_path() / ("cv-tls-" + std::to_string(rd()));
  fs::create_directories(dir);
  const auto cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  auto made = system_process_runner().run(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key,
       "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
      ProcessOptions{});
  ASSERT_TRUE(made.ok() && made->exit_code == 0) << (made ? made->err : made.message());
  const int port = free_port();
  pid_t server = fork();
  if (server == 0) {
    execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", ("127.0.0.1:" + std::to_string(port)).c_str(),
           "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  HttpGetOptions options;
  options.max_bytes = 65536;
  Result<HttpResponse> got = Error("not tried");
  // The server needs a moment to listen; a refused connection is retried.
  for (int i = 0; i < 50; ++i) {
    got = http_get("https://127.0.0.1:" + std::to_string(port) + "/", options);
    if (got.ok() || got.message().find("onnect") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(dir);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(std::string::npos, got.message().find("certificate")) << got.message();
}

// A server that announces a body and then sends one byte of it every
// 100 ms: fast enough for the low-speed rule, so only the transfer's own
// time limit ends it.
TEST(HttpClient, AServerThatTricklesIsEndedByTheTimeLimit) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ASSERT_EQ(0, ::listen(fd, 1));
  std::atomic<bool> done{false};
  std::thread server([&] {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) return;
    char request[4096];
    (void)::recv(c, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    // At most 10 s, so that a client without a limit still ends the test.
    for (int i = 0; i < 100 && !done; ++i) {
      if (::send(c, "x", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(c);
  });
  HttpGetOptions options;
  options.allow_loopback_http = true;
  options.time_limit = std::chrono::milliseconds(1000);
  auto got = http_get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", options);
  done = true;
  server.join();
  ::close(fd);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(std::string::npos, got.message().find("timed out")) << got.message();
}

}  // namespace
}  // namespace cv::platform
