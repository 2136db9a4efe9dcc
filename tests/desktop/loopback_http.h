// A small HTTP/1.1 server on 127.0.0.1 for the desktop tests: it serves the
// pages a test gives it (hostile ones included) and records every request.
// One connection at a time, each closed after its answer. Pages reach it as
// http://localhost:PORT and, being another origin, http://127.0.0.1:PORT.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

struct HttpRequest {
  std::string method;
  std::string target;                          // as sent: path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string path() const { return target.substr(0, target.find('?')); }
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The Content-Length sent: the body's size when unset; none when negative
  // (the body then ends when the connection closes).
  std::optional<long> content_length;
  // Bytes sent after the body, beyond the announced length.
  std::string trailing;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Answers 404 for paths without a page or handler.
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://localhost:PORT" and "http://127.0.0.1:PORT".
  std::string localhost() const;
  std::string loopback_ip() const;

  void page(const std::string& path, HttpResponse response);
  void handle(const std::string& path, Handler handler);

  std::vector<HttpRequest> requests() const;
  // The first request to `path` after `skip` earlier ones, waiting up to
  // `timeout_ms`.
  std::optional<HttpRequest> wait_request(const std::string& path, int timeout_ms, std::size_t skip = 0) const;

 private:
  void serve();
  void answer(int fd);

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, Handler> handlers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace cv::test
