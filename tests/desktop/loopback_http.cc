#include "tests/desktop/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace cv::test {
namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr std::size_t kMaxRequestBytes = std::size_t{8} << 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 16) != 0) return;
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::string LoopbackHttpServer::localhost() const { return "http://localhost:" + std::to_string(port_); }
std::string LoopbackHttpServer::loopback_ip() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::page(const std::string& path, HttpResponse response) {
  handle(path, [response](const HttpRequest&) { return response; });
}

void LoopbackHttpServer::handle(const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[path] = std::move(handler);
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::optional<HttpRequest> LoopbackHttpServer::wait_request(const std::string& path, int timeout_ms,
                                                            std::size_t skip) const {
  std::unique_lock lock(mu_);
  std::optional<HttpRequest> found;
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    std::size_t seen = 0;
    for (const auto& r : requests_) {
      if (r.path() == path && seen++ == skip) {
        found = r;
        return true;
      }
    }
    return false;
  });
  return found;
}

void LoopbackHttpServer::serve() {
  for (;;) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;  // shut down
    answer(c);
    ::close(c);
  }
}

void LoopbackHttpServer::answer(int fd) {
  std::string in;
  std::size_t header_end = std::string::npos;
  std::size_t need = 0;
  char buf[16384];
  for (;;) {
    if (header_end != std::string::npos && in.size() >= need) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, static_cast<std::size_t>(n));
    if (in.size() > kMaxRequestBytes) return;
    if (header_end == std::string::npos && (header_end = in.find("\r\n\r\n")) != std::string::npos) {
      need = header_end + 4;
      auto cl = lower(in.substr(0, header_end)).find("\r\ncontent-length:");
      if (cl != std::string::npos) need += std::stoul(in.substr(cl + 17, in.find("\r\n", cl + 2) - cl - 17));
    }
  }
  HttpRequest req;
  std::size_t line_end = in.find("\r\n");
  std::string line = in.substr(0, line_end);
  auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  for (std::size_t pos = line_end + 2; pos < header_end;) {
    std::size_t end = in.find("\r\n", pos);
    std::string h = in.substr(pos, end - pos);
    auto colon = h.find(':');
    if (colon != std::string::npos) {
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers[lower(h.substr(0, colon))] = value;
    }
    pos = end + 2;
  }
  req.body = in.substr(header_end + 4);

  Handler handler;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    if (auto it = handlers_.find(req.path()); it != handlers_.end()) handler = it->second;
  }
  cv_.notify_all();
  HttpResponse res;
  if (handler) {
    res = handler(req);
  } else {
    res.status = 404;
    res.content_type = "text/plain";
  }
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
  out += "Content-Type: " + res.content_type + "\r\n";
  const long length = res.content_length.value_or(static_cast<long>(res.body.size()));
  if (length >= 0) out += "Content-Length: " + std::to_string(length) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += res.body;
  out += res.trailing;
  for (std::size_t sent = 0; sent < out.size();) {
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace cv::test
