#include "relay/relay_protocol.h"

#include <utility>

#include "diag/activity_log.h"
#include "diag/diag_state.h"
#include "diag/redact.h"
#include "relay/relay_config.h"
#include "relay/relay_messages.h"

namespace cv::relay {
namespace {

constexpr std::string_view kRejectedDefault = "Relay registration rejected";
constexpr std::string_view kCommandTaskName = "relay_command_task";

Task<void> save_if_current(RelayRun& run) {
  auto job = [&run] { return save_relay_config_if(run.config, [&run] { return run_is_current(run); }); };
  // Errors are dropped: the run goes on with its token in memory.
  (void)co_await rt::spawn_blocking(std::move(job));
}

Task<void> on_registered(const Json& msg, RelayRun& run, RelayConnection& connection) {
  connection.registered = true;
  const auto id_it = msg.find("id");
  if (id_it != msg.end()) {
    if (id_it->is_string()) run.config.device_id = id_it->get<std::string>();
  } else if (auto device_id = string_member(msg, "device_id")) {
    run.config.device_id = std::move(*device_id);
  }
  if (auto token = string_member(msg, "device_token"); token && !token->empty()) {
    run.config.device_token = std::move(*token);
    run.enroll_token.clear();
    co_await save_if_current(run);
  }
  diag::record_relay_stage("connected", "", std::nullopt, false);
  diag::relay_log_info("registered device_id=" + run.config.device_id);
  const std::string device_id = run.config.device_id;
  guarded_write(run, [&device_id](RelayState& s) {
    s.connected = true;
    s.device_id = device_id;
    s.last_error.clear();
  });
}

void on_error(const Json& msg, RelayRun& run) {
  const std::string text = string_member(msg, "message").value_or(std::string(kRejectedDefault));
  const std::string code = string_member(msg, "code").value_or("");
  diag::record_relay_stage("server_error", text, std::nullopt, false);
  diag::relay_log(diag::kLevelError, "server error (" + code + "): " + text);
  // The server's text reaches the page masked, as the log and trace hold it.
  guarded_write(run, [masked = diag::redact_secrets(text)](RelayState& s) {
    s.connected = false;
    s.last_error = masked;
  });
}

// Waits for room in the outbox and queues `reply` (dropped when its
// connection has ended).
Task<void> queue_reply(std::string reply, std::shared_ptr<Outbox> outbox) {
  (void)co_await outbox->send(std::move(reply));
}

void on_command(const Json& msg, RelayRun& run, RelayConnection& connection) {
  std::string req_id = string_member(msg, "req_id").value_or("");
  std::string action = string_member(msg, "action").value_or("");
  diag::relay_log_info("command action=" + action + " req_id=" + req_id);
  const auto env = run.env;
  if (!env->permits->try_acquire()) {
    // Every turn is taken: the command waits for one as a task, holding no thread.
    auto task = relay_command_task(std::move(action), std::move(req_id), msg, connection.outbox, env);
    (void)env->runtime_or_default().spawn(std::move(task));
    return;
  }
  // A free turn: the action goes straight to the blocking pool, and its
  // thread queues the reply, so the answer takes no detour through a task.
  auto outbox = connection.outbox;
  rt::Runtime& runtime = env->runtime_or_default();
  auto job = [env, outbox, &runtime, action = std::move(action), req_id = std::move(req_id), message = msg] {
    Json result = env->run_action(action, message);
    env->permits->release();
    std::string reply = json_compact(build_command_result(req_id, result));
    if (outbox->try_send(reply) || outbox->is_closed()) return;
    (void)runtime.spawn(queue_reply(std::move(reply), outbox));
  };
  if (!runtime.submit_blocking(rt::BlockingJob(std::move(job)))) env->permits->release();
}

Task<bool> on_config_update(const Json& msg, RelayRun& run) {
  const auto it = msg.find("is_site_relay");
  if (it == msg.end() || !it->is_boolean() || it->get<bool>()) co_return false;
  diag::record_relay_stage("stopped", "", std::nullopt, false);
  diag::relay_log_info("config_update disabled is_site_relay; stopping local desktop relay");
  auto job = [&run] { return delete_relay_config_if([&run] { return run_is_current(run); }); };
  (void)co_await rt::spawn_blocking(std::move(job));
  guarded_write(run, [](RelayState& s) {
    s.running = false;
    s.connected = false;
    s.last_error.clear();
  });
  co_return true;
}

}  // namespace

Json cancelled_action_result() {
  Json out = Json::object();
  out["ok"] = false;
  out["error"] = "task " + std::string(kCommandTaskName) + " was cancelled";
  return out;
}

Task<bool> handle_relay_message(std::string_view text, RelayRun& run, RelayConnection& connection) {
  auto parsed = parse_lenient(text);
  if (!parsed || !parsed->is_object()) co_return false;
  const Json& msg = *parsed;
  const auto type_it = msg.find("type");
  if (type_it == msg.end()) co_return false;
  const std::string type = type_it->is_string() ? type_it->get<std::string>() : std::string();
  if (type == "registered") {
    co_await on_registered(msg, run, connection);
  } else if (type == "error") {
    on_error(msg, run);
  } else if (type == "command") {
    on_command(msg, run, connection);
  } else if (type == "config_update") {
    co_return co_await on_config_update(msg, run);
  }
  co_return false;
}

Task<void> relay_command_task(std::string action, std::string req_id, Json message, std::shared_ptr<Outbox> outbox,
                              std::shared_ptr<const RelayEnv> env) {
  co_await env->permits->acquire();
  struct Turn {
    ActionPermits& permits;
    ~Turn() { permits.release(); }
  } turn{*env->permits};
  // Its connection is gone: nobody can receive the answer, so the work is
  // not started.
  if (outbox->is_closed()) co_return;
  Json result;
  bool cancelled = false;
  try {
    auto job = [env, action, message = std::move(message)] { return env->run_action(action, message); };
    result = co_await rt::spawn_blocking(std::move(job));
  } catch (const boost::system::system_error& e) {
    if (!rt::is_cancellation(e)) throw;
    cancelled = true;
  }
  if (cancelled) result = cancelled_action_result();
  std::string reply = json_compact(build_command_result(req_id, result));
  // A closed outbox drops the reply: its connection has ended.
  (void)co_await outbox->send(std::move(reply));
}

}  // namespace cv::relay
