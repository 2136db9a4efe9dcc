// An in-process stand-in for the service's agent websocket, for tests and
// benchmarks: listens on 127.0.0.1 (plain or TLS), and runs a script per
// accepted connection on a thread of its own. Scripts are coroutines over
// a ServerConn: read the upgrade request, accept or refuse it, then read
// and send frames, close or drop the connection.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "relay/testing/test_pki.h"

namespace cv::relay::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
template <typename T = void>
using Awaitable = asio::awaitable<T>;

// What the server saw, readable from the test thread.
struct ServerLog {
  std::mutex mu;
  std::condition_variable cv;
  int connections = 0;                   // TCP connections accepted
  std::vector<std::string> targets;      // request targets, one per upgrade request
  std::vector<std::string> user_agents;  // their User-Agent headers
  std::vector<Json> messages;            // every text frame parsed, in order
  std::vector<std::chrono::steady_clock::time_point> accepted_at;
  int close_frames = 0;  // close frames received from the relay

  template <typename Pred>
  bool wait(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return pred(*this); });
  }
  // Messages of one type, copied.
  std::vector<Json> of_type(std::string_view type) {
    std::lock_guard lock(mu);
    std::vector<Json> out;
    for (const auto& m : messages) {
      if (m.is_object() && m.value("type", "") == type) out.push_back(m);
    }
    return out;
  }
  template <typename F>
  void update(F f) {
    {
      std::lock_guard lock(mu);
      f(*this);
    }
    cv.notify_all();
  }
};

// One connection as a script sees it.
class ServerConn {
 public:
  virtual ~ServerConn() = default;
  // Reads the upgrade request (after the TLS handshake for wss); false when
  // the client went away first.
  virtual Awaitable<bool> read_request() = 0;
  // Answers it with 101.
  virtual Awaitable<bool> accept() = 0;
  // Answers it with `status` and drops the connection.
  virtual Awaitable<void> refuse(http::status status) = 0;
  // The next text frame; nothing on close, end of stream or error.
  virtual Awaitable<std::optional<std::string>> read_text() = 0;
  virtual Awaitable<bool> send(std::string text) = 0;
  // A close frame with `code` (none: no payload) and `reason`.
  virtual Awaitable<void> close(websocket::close_code code, std::string reason = "") = 0;
  // Ends the TCP connection without a close frame.
  virtual void drop() = 0;
  virtual const std::string& target() const = 0;

  Awaitable<bool> send_json(const Json& j) { co_return co_await send(json_compact(j)); }
  // The next text frame parsed; nothing as read_text.
  Awaitable<std::optional<Json>> read_json() {
    auto text = co_await read_text();
    if (!text) co_return std::nullopt;
    co_return Json::parse(*text, nullptr, false);
  }
  Awaitable<void> sleep(std::chrono::milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    boost::system::error_code ec;
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // Reads until the client closes or goes away.
  Awaitable<void> drain() {
    while (co_await read_text()) {
    }
  }
  // Accepts, reads the register message and answers "registered".
  Awaitable<bool> accept_and_register(std::string device_id = "dev-1", std::string device_token = "") {
    if (!co_await read_request() || !co_await accept()) co_return false;
    auto reg = co_await read_json();
    if (!reg) co_return false;
    Json reply = {{"type", "registered"}, {"id", device_id}};
    if (!device_token.empty()) reply["device_token"] = device_token;
    co_return co_await send_json(reply);
  }

  ServerLog* log = nullptr;
};

using Script = std::function<Awaitable<void>(ServerConn&)>;

namespace detail {

template <typename Next>
class Conn final : public ServerConn {
 public:
  template <typename... Args>
  explicit Conn(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  websocket::stream<Next>& ws() { return ws_; }

  Awaitable<bool> read_request() override {
    boost::system::error_code ec;
    if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
      co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return false;
    }
    co_await http::async_read(ws_.next_layer(), buffer_, request_, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    target_ = std::string(request_.target());
    const std::string ua(request_[http::field::user_agent]);
    log->update([&](ServerLog& l) {
      l.targets.push_back(target_);
      l.user_agents.push_back(ua);
    });
    co_return true;
  }

  Awaitable<bool> accept() override {
    boost::system::error_code ec;
    co_await ws_.async_accept(request_, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  Awaitable<void> refuse(http::status status) override {
    http::response<http::string_body> res{status, 11};
    res.set(http::field::content_type, "text/plain");
    res.body() = "refused";
    res.prepare_payload();
    boost::system::error_code ec;
    co_await http::async_write(ws_.next_layer(), res, asio::redirect_error(asio::use_awaitable, ec));
    drop();
  }

  Awaitable<std::optional<std::string>> read_text() override {
    while (true) {
      beast::flat_buffer buf;
      boost::system::error_code ec;
      co_await ws_.async_read(buf, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == websocket::error::closed) {
        log->update([](ServerLog& l) { ++l.close_frames; });
        co_return std::nullopt;
      }
      if (ec) co_return std::nullopt;
      if (!ws_.got_text()) continue;
      std::string text = beast::buffers_to_string(buf.data());
      Json parsed = Json::parse(text, nullptr, false);
      log->update([&](ServerLog& l) { l.messages.push_back(parsed); });
      co_return text;
    }
  }

  Awaitable<bool> send(std::string text) override {
    ws_.text(true);
    boost::system::error_code ec;
    co_await ws_.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  Awaitable<void> close(websocket::close_code code, std::string reason) override {
    boost::system::error_code ec;
    websocket::close_reason cr(code, reason);
    if (code == websocket::close_code::none) cr = websocket::close_reason();
    co_await ws_.async_close(cr, asio::redirect_error(asio::use_awaitable, ec));
  }

  void drop() override {
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).close();
  }

  const std::string& target() const override { return target_; }

 private:
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::string target_;
};

}  // namespace detail

class FakeRelayServer {
 public:
  // `tls`: serve wss with `pki`'s certificate. `port` 0 picks a free one.
  FakeRelayServer(Script script, bool tls = false, const TestPki* pki = nullptr, unsigned short port = 0)
      : script_(std::move(script)), tls_(tls), acceptor_(io_) {
    if (tls_) {
      ssl_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      ssl_->use_certificate_chain(asio::buffer(pki->cert_pem));
      ssl_->use_private_key(asio::buffer(pki->key_pem), asio::ssl::context::pem);
    }
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeRelayServer() { stop(); }
  FakeRelayServer(const FakeRelayServer&) = delete;
  FakeRelayServer& operator=(const FakeRelayServer&) = delete;

  // Stops listening and ends every connection at once.
  void stop() {
    if (!thread_.joinable()) return;
    io_.stop();
    thread_.join();
  }

  unsigned short port() const { return port_; }
  // The server address a relay is started with.
  std::string server_url() const { return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_); }
  ServerLog& log() { return *log_; }
  std::shared_ptr<ServerLog> shared_log() const { return log_; }

 private:
  Awaitable<void> accept_loop() {
    while (true) {
      boost::system::error_code ec;
      tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true), ec);
      log_->update([](ServerLog& l) {
        ++l.connections;
        l.accepted_at.push_back(std::chrono::steady_clock::now());
      });
      asio::co_spawn(io_, run_script(std::move(socket)), asio::detached);
    }
  }

  Awaitable<void> run_script(tcp::socket socket) {
    std::unique_ptr<ServerConn> conn;
    if (tls_) {
      conn = std::make_unique<detail::Conn<beast::ssl_stream<beast::tcp_stream>>>(beast::tcp_stream(std::move(socket)),
                                                                                  *ssl_);
    } else {
      conn = std::make_unique<detail::Conn<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)));
    }
    conn->log = log_.get();
    try {
      co_await script_(*conn);
    } catch (...) {
    }
  }

  Script script_;
  bool tls_;
  asio::io_context io_;
  std::unique_ptr<asio::ssl::context> ssl_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::shared_ptr<ServerLog> log_ = std::make_shared<ServerLog>();
  std::thread thread_;
};

}  // namespace cv::relay::testing
