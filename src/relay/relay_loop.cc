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
//
// Everything that needs the loop rings one doorbell: the reader with each
// frame, the outbox with each reply, the generation channel, and the alarms
// of the handshake deadline and of the telemetry. The loop then looks at
// each source in turn and waits again only when none has work, so a message
// costs one wake-up of the loop and no race of waits.
Task<ConnectionEnd> connected_phase(RelayRun& run, RelaySocket& socket, rt::SteadyClock::time_point run_started) {
  const RelayTimings& timings = run.env->timings;
  const rt::Executor ex = co_await boost::asio::this_coro::executor;
  auto doorbell = std::make_shared<rt::Wakeup>();
  rt::Interval telemetry(ex, timings.telemetry_period);
  co_await telemetry.tick();  // the first tick is due at once
  rt::Alarm telemetry_alarm(ex, doorbell);
  telemetry_alarm.set(telemetry.next_due());
  const auto handshake_deadline = rt::SteadyClock::now() + timings.handshake_timeout;
  rt::Alarm handshake_alarm(ex, doorbell);
  handshake_alarm.set(handshake_deadline);
  RelayConnection connection;
  connection.outbox = std::make_shared<Outbox>(kRelayOutboxCapacity);
  // However the connection ends, its queued replies are discarded and the
  // command tasks still running find the outbox closed.
  struct CloseOutbox {
    Outbox& outbox;
    ~CloseOutbox() { outbox.close(); }
  } close_outbox{*connection.outbox};
  connection.outbox->set_watcher(doorbell);
  socket.watch_frames(doorbell);
  run.generation.also_wake(doorbell);

  while (true) {
    if (run.generation.sender_gone() || run.generation.borrow() != run.my_generation) {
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
    if (telemetry.is_due()) {
      co_await telemetry.tick();
      telemetry_alarm.set(telemetry.next_due());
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
    co_await doorbell->wait();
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
