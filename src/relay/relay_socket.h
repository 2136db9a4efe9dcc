// The relay's websocket client: one connection to the server's agent
// endpoint, over TCP for "ws" URLs (loopback hosts only) and over TLS for
// "wss" ones (the system's trust store, the server's host name verified and
// sent as SNI).
//
// A RelaySocket is used by one relay loop, from that loop's strand: the
// loop is its only writer and awaits each write before the next, so one
// write is in flight at a time. A reader started with the connection keeps
// one read pending and queues what it reads; pings are answered by the
// websocket layer with a pong of the same payload.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "runtime/task.h"
#include "runtime/time.h"
#include "runtime/wakeup.h"

namespace cv::relay {

using rt::Task;

// How long a frame may take to go out before the connection is given up.
inline constexpr std::chrono::seconds kRelayWriteTimeout{10};
// How long closing waits for the peer's answer to our close frame.
inline constexpr std::chrono::seconds kRelayCloseWait{1};
// Frames queued between the reader and the loop; the reader waits beyond.
inline constexpr std::size_t kRelayReadQueue = 8;
// The largest message the relay accepts from the server.
inline constexpr std::size_t kRelayMaxMessageBytes = std::size_t{16} * 1024 * 1024;

// Trust for "wss" connections: the system's store, plus extra authorities
// (PEM) where a caller adds its own.
struct RelayTls {
  std::string extra_ca_pem;
};

// What the reader got.
struct RelayFrame {
  enum class Kind { text, binary, close, end_of_stream, error };
  Kind kind = Kind::text;
  std::string data;  // text and binary payloads; the error's text
  // close only: whether the frame had a payload, its code and reason.
  bool close_has_payload = false;
  std::uint16_t close_code = 0;
  std::string close_reason;
};

class RelaySocket {
 public:
  virtual ~RelaySocket() = default;

  // The upgrade answer: "101 Switching Protocols".
  virtual std::string upgrade_status_line() const = 0;
  // Sends one text frame; an error when it cannot go out within
  // kRelayWriteTimeout (the connection is then dropped).
  virtual Task<Status> send_text(std::string text) = 0;
  // Raises `wake` whenever a frame is queued for try_take_frame, and when
  // the connection is dropped. The end of the stream, an error or a close
  // frame is the last frame.
  virtual void watch_frames(std::shared_ptr<rt::Wakeup> wake) = 0;
  // The next frame when one is there to take; after the connection was
  // dropped, an error frame.
  virtual std::optional<RelayFrame> try_take_frame() = 0;
  // Sends a close frame without a status code; every error is ignored.
  // Then drops the connection.
  virtual Task<void> close() = 0;
  // Drops the connection without a close frame. Idempotent.
  virtual void drop() = 0;
};

struct RelayConnectFailure {
  std::string text;
  // The server's answer to the upgrade, when it gave one other than 101.
  std::optional<unsigned> http_status;
};

struct RelayConnectOutcome {
  std::shared_ptr<RelaySocket> socket;  // set on success
  RelayConnectFailure failure;          // otherwise
};

// Opens `url` (name lookup, TCP, TLS for wss, the upgrade with
// `user_agent` as the one added header) within `limit`. Runs on the
// calling task's executor, which the socket then keeps.
Task<RelayConnectOutcome> connect_relay_socket(std::string url, std::string user_agent, const RelayTls& tls,
                                               rt::SteadyClock::duration limit);

// "Zorerov Idovi connection timed out after 12s" for a 12-second limit.
std::string connect_timeout_text(rt::SteadyClock::duration limit);

}  // namespace cv::relay
