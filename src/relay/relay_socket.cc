#include "relay/relay_socket.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/url/parse.hpp>

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/runtime.h"

namespace cv::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::uint16_t kWsPort = 80;
constexpr std::uint16_t kWssPort = 443;

// Where one URL leads.
struct WsTarget {
  bool tls = false;
  std::string host;  // without brackets for IPv6
  std::uint16_t port = 0;
  std::string host_header;  // the authority without user-info
  std::string resource;     // path and query
};

Result<WsTarget> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return Error("invalid relay URL: " + parsed.error().message());
  WsTarget t;
  const auto scheme = parsed->scheme();
  if (scheme == "wss") {
    t.tls = true;
  } else if (scheme != "ws") {
    return Error("invalid relay URL: unsupported scheme " + std::string(scheme));
  }
  if (!parsed->has_authority() || parsed->encoded_host().empty()) return Error("invalid relay URL: no host");
  t.host = parsed->host_type() == boost::urls::host_type::ipv6 ? parsed->host_ipv6_address().to_string()
                                                               : std::string(parsed->encoded_host());
  if (t.host.find('%') != std::string::npos) return Error("invalid relay URL: encoded host name");
  t.port = t.tls ? kWssPort : kWsPort;
  if (parsed->has_port()) {
    if (parsed->port_number() == 0) return Error("invalid relay URL: bad port " + std::string(parsed->port()));
    t.port = parsed->port_number();
  }
  t.host_header = std::string(parsed->encoded_host_and_port());
  t.resource = std::string(parsed->encoded_path());
  if (t.resource.empty()) t.resource = "/";
  if (parsed->has_query()) t.resource += "?" + std::string(parsed->encoded_query());
  return t;
}

Result<std::vector<tcp::endpoint>> resolve_host(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    return Error("failed to lookup address information for " + host + ": " + ::gai_strerror(rc));
  }
  std::vector<tcp::endpoint> out;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) {
      tcp::endpoint ep;
      std::memcpy(ep.data(), ai->ai_addr, ai->ai_addrlen);
      ep.resize(ai->ai_addrlen);
      out.push_back(ep);
    }
  }
  ::freeaddrinfo(list);
  if (out.empty()) return Error("no address found for " + host);
  return out;
}

bool all_loopback(const std::vector<tcp::endpoint>& endpoints) {
  for (const auto& ep : endpoints) {
    if (!ep.address().is_loopback()) return false;
  }
  return true;
}

bool is_end_of_stream(const error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == beast::http::error::end_of_stream;
}

RelayConnectOutcome failed(std::string text, std::optional<unsigned> status = std::nullopt) {
  RelayConnectOutcome out;
  out.failure.text = std::move(text);
  out.failure.http_status = status;
  return out;
}

// One websocket connection over `Next` (a TCP stream or TLS over one).
template <typename Next>
class WsSession final : public RelaySocket, public std::enable_shared_from_this<WsSession<Next>> {
 public:
  using Ws = websocket::stream<Next>;

  template <typename... Args>
  explicit WsSession(std::shared_ptr<ssl::context> tls_context, Args&&... args)
      : tls_context_(std::move(tls_context)),
        ws_(std::forward<Args>(args)...),
        write_timer_(ws_.get_executor()),
        frames_(std::make_shared<rt::BoundedQueue<RelayFrame>>(kRelayReadQueue)) {}

  ~WsSession() override { frames_->close(); }

  Ws& ws() { return ws_; }
  void set_status_line(std::string line) { status_line_ = std::move(line); }

  // Starts the reader, once the upgrade is done.
  void start_reader() {
    auto self = this->shared_from_this();
    asio::co_spawn(ws_.get_executor(), read_frames(self), [](const std::exception_ptr&) {});
  }

  std::string upgrade_status_line() const override { return status_line_; }

  Task<Status> send_text(std::string text) override {
    auto self = this->shared_from_this();
    if (dropped_) co_return Error("relay connection is closed");
    // A peer that stops reading must not hold the loop: the write is given
    // a deadline, after which the connection is dropped under it.
    write_timer_.expires_after(kRelayWriteTimeout);
    write_timer_.async_wait([weak = this->weak_from_this()](const error_code& ec) {
      if (ec) return;
      if (auto s = weak.lock()) s->drop();
    });
    ws_.text(true);
    error_code ec;
    co_await ws_.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    write_timer_.cancel();
    if (ec) co_return fail(ec, "write");
    co_return Status{};
  }

  void watch_frames(std::shared_ptr<rt::Wakeup> wake) override { frames_->set_watcher(std::move(wake)); }

  std::optional<RelayFrame> try_take_frame() override {
    if (auto frame = frames_->try_receive()) return frame;
    if (!frames_->is_closed()) return std::nullopt;
    RelayFrame gone;
    gone.kind = RelayFrame::Kind::error;
    gone.data = "relay connection is closed";
    return gone;
  }

  Task<void> close() override {
    auto self = this->shared_from_this();
    if (!dropped_ && ws_.is_open()) {
      // The close frame goes out; the peer's answer is waited for only
      // briefly, then the connection is dropped under the close.
      write_timer_.expires_after(kRelayCloseWait);
      write_timer_.async_wait([weak = this->weak_from_this()](const error_code& ec) {
        if (ec) return;
        if (auto s = weak.lock()) s->drop();
      });
      error_code ec;
      co_await ws_.async_close(websocket::close_code::none, asio::redirect_error(asio::use_awaitable, ec));
    }
    drop();
  }

  void drop() override {
    if (dropped_) return;
    dropped_ = true;
    write_timer_.cancel();
    frames_->close();
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  static Error fail(const error_code& ec, std::string_view step) {
    return Error("relay " + std::string(step) + ": " + ec.message());
  }

  static Task<void> read_frames(std::shared_ptr<WsSession> self) {
    while (true) {
      beast::flat_buffer buffer;
      error_code ec;
      co_await self->ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      RelayFrame frame;
      if (!ec) {
        frame.kind = self->ws_.got_text() ? RelayFrame::Kind::text : RelayFrame::Kind::binary;
        frame.data = beast::buffers_to_string(buffer.data());
      } else if (ec == websocket::error::closed) {
        const auto& reason = self->ws_.reason();
        frame.kind = RelayFrame::Kind::close;
        frame.close_has_payload = reason.code != websocket::close_code::none;
        frame.close_code = static_cast<std::uint16_t>(reason.code);
        frame.close_reason = std::string(reason.reason.c_str());
      } else if (is_end_of_stream(ec)) {
        frame.kind = RelayFrame::Kind::end_of_stream;
      } else {
        frame.kind = RelayFrame::Kind::error;
        frame.data = ec.message();
      }
      if (!co_await self->frames_->send(std::move(frame))) co_return;
      if (ec) co_return;
    }
  }

  // Member order: the TLS context outlives the stream built on it.
  std::shared_ptr<ssl::context> tls_context_;
  Ws ws_;
  asio::steady_timer write_timer_;
  std::shared_ptr<rt::BoundedQueue<RelayFrame>> frames_;
  std::string status_line_;
  bool dropped_ = false;
};

using PlainSession = WsSession<beast::tcp_stream>;
using TlsSession = WsSession<beast::ssl_stream<beast::tcp_stream>>;

Result<std::shared_ptr<ssl::context>> make_tls_context(const RelayTls& tls) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  error_code ec;
  ctx->set_default_verify_paths(ec);
  if (ec) return Error("relay TLS: cannot load the system trust store: " + ec.message());
  if (!tls.extra_ca_pem.empty()) {
    ctx->add_certificate_authority(asio::buffer(tls.extra_ca_pem), ec);
    if (ec) return Error("relay TLS: bad certificate authority: " + ec.message());
  }
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

// Host-name (or address) verification by OpenSSL during the handshake, and
// the name as SNI.
Status bind_peer_name(SSL* handle, const std::string& host) {
  boost::system::error_code ec;
  const auto literal = asio::ip::make_address(host, ec);
  X509_VERIFY_PARAM* param = SSL_get0_param(handle);
  if (!ec) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, literal.to_string().c_str()) != 1) {
      return Error("relay TLS: cannot verify address " + host);
    }
    return {};
  }
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(handle, host.c_str()) != 1 || SSL_set_tlsext_host_name(handle, host.c_str()) != 1) {
    return Error("relay TLS: cannot verify host name " + host);
  }
  return {};
}

template <typename Session>
Task<RelayConnectOutcome> upgrade(std::shared_ptr<Session> session, const WsTarget& target,
                                  const std::string& user_agent, rt::SteadyClock::time_point deadline,
                                  rt::SteadyClock::duration limit) {
  auto& ws = session->ws();
  ws.set_option(websocket::stream_base::decorator(
      [user_agent](websocket::request_type& req) { req.set(beast::http::field::user_agent, user_agent); }));
  ws.read_message_max(kRelayMaxMessageBytes);
  websocket::response_type response;
  error_code ec;
  beast::get_lowest_layer(ws).expires_at(deadline);
  co_await ws.async_handshake(response, target.host_header, target.resource,
                              asio::redirect_error(asio::use_awaitable, ec));
  if (ec == beast::error::timeout) co_return failed(connect_timeout_text(limit));
  if (ec == websocket::error::upgrade_declined || (ec && response.result_int() != 0)) {
    co_return failed("websocket upgrade refused: HTTP " + std::to_string(response.result_int()) + " " +
                         std::string(beast::http::obsolete_reason(response.result())),
                     response.result_int());
  }
  if (ec) co_return failed("websocket handshake failed: " + ec.message());
  beast::get_lowest_layer(ws).expires_never();
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = kRelayCloseWait;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  session->set_status_line(std::to_string(response.result_int()) + " " +
                           std::string(beast::http::obsolete_reason(response.result())));
  session->start_reader();
  RelayConnectOutcome out;
  out.socket = std::move(session);
  co_return out;
}

}  // namespace

std::string connect_timeout_text(rt::SteadyClock::duration limit) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  const std::string amount = ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
  return "Zorerov Idovi connection timed out after " + amount;
}

Task<RelayConnectOutcome> connect_relay_socket(std::string url, std::string user_agent, const RelayTls& tls,
                                               rt::SteadyClock::duration limit) {
  const auto deadline = rt::SteadyClock::now() + limit;
  auto target = parse_target(url);
  if (!target) co_return failed(target.message());
  auto ex = co_await asio::this_coro::executor;

  std::vector<tcp::endpoint> endpoints;
  error_code literal_ec;
  const auto literal = asio::ip::make_address(target->host, literal_ec);
  if (!literal_ec) {
    endpoints.emplace_back(literal, target->port);
  } else {
    auto job = [host = target->host, port = target->port] { return resolve_host(host, port); };
    auto resolved = co_await rt::with_timeout(limit, rt::spawn_blocking(std::move(job)));
    if (!resolved) co_return failed(connect_timeout_text(limit));
    if (!*resolved) co_return failed(resolved->message());
    endpoints = std::move(resolved->value());
  }
  if (!target->tls && !all_loopback(endpoints)) {
    co_return failed("Refusing an unencrypted relay connection to " + target->host +
                     ": ws:// is only allowed to this computer; use an https:// server address");
  }

  beast::tcp_stream tcp_stream(ex);
  tcp_stream.expires_at(deadline);
  error_code ec;
  co_await tcp_stream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == beast::error::timeout) co_return failed(connect_timeout_text(limit));
  if (ec) co_return failed("relay connect to " + target->host_header + " failed: " + ec.message());
  // Small frames in both directions: without this, a reply can wait for the
  // peer's delayed acknowledgement.
  tcp_stream.socket().set_option(tcp::no_delay(true), ec);

  if (!target->tls) {
    auto session = std::make_shared<PlainSession>(nullptr, std::move(tcp_stream));
    co_return co_await upgrade(std::move(session), *target, user_agent, deadline, limit);
  }
  auto ctx = make_tls_context(tls);
  if (!ctx) co_return failed(ctx.message());
  auto session = std::make_shared<TlsSession>(*ctx, std::move(tcp_stream), **ctx);
  if (auto bound = bind_peer_name(session->ws().next_layer().native_handle(), target->host); !bound) {
    co_return failed(bound.message());
  }
  beast::get_lowest_layer(session->ws()).expires_at(deadline);
  co_await session->ws().next_layer().async_handshake(ssl::stream_base::client,
                                                      asio::redirect_error(asio::use_awaitable, ec));
  if (ec == beast::error::timeout) co_return failed(connect_timeout_text(limit));
  if (ec) co_return failed("relay TLS handshake with " + target->host + " failed: " + ec.message());
  co_return co_await upgrade(std::move(session), *target, user_agent, deadline, limit);
}

}  // namespace cv::relay
