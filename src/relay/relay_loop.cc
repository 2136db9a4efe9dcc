#include "relay/relay_loop.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <utility>
#include <variant>

#include "common/text.h"
#include "diag/activity_log.h"
#include "diag/diag_state.h"
#include "diag/redact.h"
#include "relay/relay_config.h"
#include "relay/relay_messages.h"
#include "relay/relay_protocol.h"

namespace cv::relay {
namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr std::string_view kNoTokenText = "Sign in or mint an enroll token to connect Zorerov Idovi";
constexpr std::string_view kRevokedText =
    "Relay token was revoked or expired \u2014 click Enable Zorerov Idovi to reconnect.";
constexpr std::string_view kHandshakeTimeoutText = "Zorerov Idovi handshake timed out waiting for server confirmation";
constexpr std::string_view kClosedBeforeRegistration = "Zorerov Idovi tunnel closed before registration";
constexpr unsigned kHttpUnauthorized = 401;

// How a connection ended.
enum class ConnectionEnd { retry, end_run };

std::string close_text(const RelayFrame& frame) {
  if (!frame.close_has_payload) return "Zorerov Idovi connection closed";
  const std::string code = std::to_string(frame.close_code);
  if (frame.close_reason.empty()) return "Zorerov Idovi closed (" + code + ")";
  return "Zorerov Idovi closed (" + code + "): " + frame.close_reason;
}

// A wait that ends only by cancellation: the handshake deadline of a
// registered connection.
Task<void> handshake_wait(bool registered, rt::SteadyClock::time_point deadline) {
  co_await rt::sleep_until(registered ? rt::SteadyClock::time_point::max() : deadline);
}

// Waits until the telemetry is due, without taking the tick.
Task<void> telemetry_wait(const rt::Interval& telemetry) { co_await rt::sleep_until(telemetry.next_due()); }

// The retry wait: clears `connected`, then waits the current delay unless
// the generation changes first. False when the run must end.
Task<bool> retry_wait(RelayRun& run, std::uint64_t& backoff_steps) {
  guarded_write(run, [](RelayState& s) { s.connected = false; });
  const auto delay = run.env->timings.backoff_step * static_cast<std::int64_t>(backoff_steps);
  auto outcome = co_await (rt::sleep_for(delay) || run.generation.changed());
  if (outcome.index() == 1) {
    const bool sender_alive = std::get<1>(outcome);
    if (!sender_alive || run.generation.borrow() != run.my_generation) co_return false;
  }
  backoff_steps = std::min(backoff_steps * 2, kBackoffMaxSteps);
  co_return true;
}

// Handles one frame read in the connected phase; nothing while the
// connection goes on.
Task<std::optional<ConnectionEnd>> on_frame(RelayFrame frame, RelayRun& run, RelayConnection& connection) {
  switch (frame.kind) {
    case RelayFrame::Kind::text: {
      if (co_await handle_relay_message(frame.data, run, connection)) co_return ConnectionEnd::end_run;
      co_return std::nullopt;
    }
    case RelayFrame::Kind::binary:
      co_return std::nullopt;
    case RelayFrame::Kind::end_of_stream: {
      const bool registered = connection.registered;
      diag::record_relay_stage("eof", registered ? "tunnel closed" : kClosedBeforeRegistration, std::nullopt, false);
      diag::relay_log(diag::kLevelWarn,
                      std::string("read stream ended (registered=") + (registered ? "true" : "false") + ")");
      guarded_write(run, [registered](RelayState& s) {
        if (!registered && s.last_error.empty()) s.last_error = std::string(kClosedBeforeRegistration);
      });
      co_return ConnectionEnd::retry;
    }
    case RelayFrame::Kind::error: {
      diag::record_relay_stage("ws_error", frame.data, std::nullopt, false);
      diag::relay_log(diag::kLevelError, "ws read error: " + frame.data);
      guarded_write(run, [masked = diag::redact_secrets(frame.data)](RelayState& s) { s.last_error = masked; });
      co_return ConnectionEnd::retry;
    }
    case RelayFrame::Kind::close: {
      const std::string text = close_text(frame);
      diag::record_relay_stage("closed", text, std::nullopt, false);
      diag::relay_log(diag::kLevelWarn, text);
      guarded_write(run, [masked = diag::redact_secrets(text)](RelayState& s) {
        if (s.last_error.empty()) s.last_error = masked;
      });
      co_return ConnectionEnd::retry;
    }
  }
  co_return std::nullopt;
}

// The connected phase of one connection, once the register message is out.
Task<ConnectionEnd> connected_phase(RelayRun& run, RelaySocket& socket, rt::SteadyClock::time_point run_started) {
  const RelayTimings& timings = run.env->timings;
  rt::Interval telemetry(co_await boost::asio::this_coro::executor, timings.telemetry_period);
  co_await telemetry.tick();  // the first tick is due at once
  RelayConnection connection;
  connection.outbox = std::make_shared<Outbox>(kRelayOutboxCapacity);
  // However the connection ends, its queued replies are discarded and the
  // command tasks still running find the outbox closed.
  struct CloseOutbox {
    Outbox& outbox;
    ~CloseOutbox() { outbox.close(); }
  } close_outbox{*connection.outbox};
  const auto handshake_deadline = rt::SteadyClock::now() + timings.handshake_timeout;

  while (true) {
    // A change of generation can be consumed by a wait that lost the race
    // below, so the value itself is looked at on every round.
    if (run.generation.borrow() != run.my_generation) {
      co_await socket.close();
      co_return ConnectionEnd::end_run;
    }
    if (!connection.registered && rt::SteadyClock::now() >= handshake_deadline) {
      diag::record_relay_stage("handshake_timeout", kHandshakeTimeoutText, std::nullopt, false);
      diag::relay_log(diag::kLevelError, kHandshakeTimeoutText);
      guarded_write(run, [](RelayState& s) {
        s.connected = false;
        s.last_error = std::string(kHandshakeTimeoutText);
      });
      co_await socket.close();
      co_return ConnectionEnd::retry;
    }
    // Work that is already there is done before any wait is set up, so a
    // busy connection does not pay for the race below on every message.
    if (telemetry.is_due()) {
      co_await telemetry.tick();
      const std::string ip = run.env->local_ip();
      auto msg = build_telemetry_message(ip, rt::SteadyClock::now() - run_started);
      if (!co_await socket.send_text(json_compact(msg))) co_return ConnectionEnd::retry;
      continue;
    }
    if (auto message = connection.outbox->try_receive()) {
      if (!co_await socket.send_text(std::move(*message))) co_return ConnectionEnd::retry;
      continue;
    }
    if (auto frame = socket.try_take_frame()) {
      auto end = co_await on_frame(std::move(*frame), run, connection);
      if (end) co_return *end;
      continue;
    }
    // Idle: wait for the first of the five events, each of which the next
    // round then handles. Only waits that take nothing are raced, so no
    // message or frame is lost to a wait that lost the race.
    auto event = co_await (connection.outbox->wait_ready() || run.generation.changed() ||
                           handshake_wait(connection.registered, handshake_deadline) || telemetry_wait(telemetry) ||
                           socket.frame_ready());
    if (event.index() == 1 && !std::get<1>(event)) {  // the manager is gone
      co_await socket.close();
      co_return ConnectionEnd::end_run;
    }
  }
}

}  // namespace

bool run_is_current(RelayRun& run) {
  std::lock_guard lock(run.state->mutex);
  return run.state->state.generation == run.my_generation;
}

Task<void> relay_loop(RelayRun run) {
  const auto run_started = rt::SteadyClock::now();
  const RelayTimings& timings = run.env->timings;
  std::uint64_t backoff_steps = kBackoffStartSteps;

  while (true) {
    if (const auto seen = run.generation.borrow(); seen != run.my_generation) {
      diag::relay_log(diag::kLevelWarn, "relay loop exiting on generation mismatch: rx=" + std::to_string(seen) +
                                            " my_gen=" + std::to_string(run.my_generation));
      co_return;
    }
    const std::string token = run.config.device_token.empty() ? run.enroll_token : run.config.device_token;
    if (trim_ws(token).empty()) {
      guarded_write(run, [](RelayState& s) {
        s.running = false;
        s.connected = false;
        s.last_error = std::string(kNoTokenText);
      });
      co_return;
    }
    const std::string url = build_relay_ws_url(run.config.server_url, token);
    diag::record_relay_stage("connecting", std::nullopt, url, true);
    diag::relay_log_info("connecting " + url);

    auto connect = connect_relay_socket(url, std::string(kRelayUserAgent), run.env->tls, timings.connect_timeout);
    RelayConnectOutcome outcome = co_await std::move(connect);
    if (!outcome.socket) {
      const std::string& error = outcome.failure.text;
      // Only the server's own refusal of the upgrade revokes the saved
      // token; an error text that merely mentions 401 does not.
      if (!run.config.device_token.empty() && outcome.failure.http_status == kHttpUnauthorized) {
        auto job = [&run] { return delete_relay_config_if([&run] { return run_is_current(run); }); };
        (void)co_await rt::spawn_blocking(std::move(job));
        diag::record_relay_stage("auth_revoked", kRevokedText, std::nullopt, false);
        diag::relay_log(diag::kLevelWarn, "connect unauthorized (" + error + "); cleared saved token");
        guarded_write(run, [](RelayState& s) {
          s.running = false;
          s.connected = false;
          s.last_error = std::string(kRevokedText);
        });
        co_return;
      }
      diag::record_relay_stage("connect_failed", error, std::nullopt, false);
      diag::relay_log(diag::kLevelError, "connect error: " + error);
      guarded_write(run, [masked = diag::redact_secrets(error)](RelayState& s) {
        s.connected = false;
        s.last_error = masked;
      });
      if (!co_await retry_wait(run, backoff_steps)) co_return;
      continue;
    }

    std::shared_ptr<RelaySocket> socket = std::move(outcome.socket);
    backoff_steps = kBackoffStartSteps;
    diag::record_relay_stage("ws_open_sending_register", std::nullopt, std::nullopt, false);
    diag::relay_log_info("WebSocket upgraded (HTTP " + socket->upgrade_status_line() + "); sending register");
    const std::string ip = run.env->local_ip();
    const std::string hostname = run.env->device_name();
    auto sent = co_await socket->send_text(json_compact(build_register_message(run.config, ip, hostname)));
    if (!sent) {
      const std::string text = "Failed to send relay registration: " + sent.message();
      diag::record_relay_stage("send_register_failed", text, std::nullopt, false);
      diag::relay_log(diag::kLevelError, text);
      guarded_write(run, [masked = diag::redact_secrets(text)](RelayState& s) {
        s.connected = false;
        s.last_error = masked;
      });
      co_await rt::sleep_for(timings.backoff_step * static_cast<std::int64_t>(backoff_steps));
      socket->drop();
      continue;
    }

    const ConnectionEnd end = co_await connected_phase(run, *socket, run_started);
    socket->drop();
    if (end == ConnectionEnd::end_run) co_return;
    if (!co_await retry_wait(run, backoff_steps)) co_return;
  }
}

}  // namespace cv::relay
