#include "relay/relay_manager.h"

#include <utility>

#include "common/text.h"
#include "diag/activity_log.h"
#include "diag/diag_state.h"
#include "lan/network_info.h"
#include "platform/paths.h"
#include "relay/relay_config.h"
#include "relay/relay_loop.h"

namespace cv::relay {
namespace {

bool is_blank(std::string_view text) { return trim_ws(text).empty(); }

const char* flag(bool b) { return b ? "true" : "false"; }

}  // namespace

std::shared_ptr<RelayEnv> default_relay_env() {
  auto env = std::make_shared<RelayEnv>();
  env->local_ip = [] { return lan::local_ipv4(); };
  env->device_name = [] { return platform::local_device_name(); };
  return env;
}

bool is_http_server_url(std::string_view server_url) {
  const std::string trimmed = trim_ws(server_url);
  return trimmed.starts_with("https://") || trimmed.starts_with("http://");
}

RelayManager::RelayManager(const std::optional<RelayConfig>& saved, std::shared_ptr<const RelayEnv> env)
    : state_(std::make_shared<SharedRelayState>()),
      generation_watch_(0),
      generation_rx_(generation_watch_.subscribe()),
      app_handle_slot_(std::make_shared<AppHandleSlot>()),
      env_(std::move(env)) {
  state_->state = initial_relay_state(saved);
}

RelayManager::~RelayManager() { generation_watch_.close(); }

std::uint64_t RelayManager::advance_generation(bool running, const RelayConfig* config) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state_->mutex);
    RelayState& s = state_->state;
    s.generation = next_generation(s.generation);
    s.running = running;
    s.connected = false;
    s.last_error.clear();
    if (config) {
      s.server_url = config->server_url;
      s.site_id = config->site_id;
      s.device_id = config->device_id;
      s.device_name = config->device_name;
    }
    generation = s.generation;
  }
  generation_watch_.send(generation);
  return generation;
}

Result<RelayStatus> RelayManager::start(const std::string& server_url, const std::string& enroll_token,
                                        const std::string& site_id, const std::string& device_name) {
  if (!is_http_server_url(server_url)) {
    return Error(std::string(kServerUrlRefused));
  }
  const RelayConfig saved = load_relay_config().value_or(RelayConfig{});
  std::string url = server_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  const std::string site = is_blank(site_id) ? std::string(kDefaultSiteId) : site_id;
  const std::string name = is_blank(device_name) ? platform::local_device_name() : device_name;
  const bool has_enroll = !is_blank(enroll_token);
  const bool keep = saved.server_url == url && (!has_enroll || saved.site_id == site);

  RelayConfig config;
  config.server_url = url;
  config.device_id = keep ? saved.device_id : "";
  // A saved token is only ever presented to the server it was saved for.
  config.device_token = keep && !has_enroll ? saved.device_token : "";
  config.site_id = site;
  config.device_name = name;
  const bool has_saved_tok = !config.device_token.empty();

  diag::relay_log_info("start site=" + site + " url=" + url + " has_enroll=" + flag(has_enroll) +
                       " has_saved_tok=" + flag(has_saved_tok));
  diag::record_relay_stage("starting", "", std::nullopt, false);
  spawn_run(std::move(config), enroll_token);
  return status();
}

void RelayManager::spawn_run(RelayConfig config, std::string enroll_token) {
  const std::uint64_t generation = advance_generation(true, &config);
  emit_relay_status(*app_handle_slot_, *state_);
  RelayRun run{std::move(config),
               std::move(enroll_token),
               generation_watch_.subscribe(),
               state_,
               app_handle_slot_,
               generation,
               env_};
  env_->runtime_or_default().spawn(relay_loop(std::move(run)));
}

RelayStatus RelayManager::stop_site_relay() {
  advance_generation(false, nullptr);
  delete_relay_config();
  diag::record_relay_stage("stopped", "", std::nullopt, false);
  diag::relay_log_info("Zorerov Idovi stopped by user");
  emit_relay_status(*app_handle_slot_, *state_);
  return status();
}

RelayStatus RelayManager::shutdown_for_exit() {
  advance_generation(false, nullptr);
  diag::record_relay_stage("shutdown", "", std::nullopt, false);
  diag::relay_log_info("Zorerov Idovi shut down for app exit (preserving saved enrollment)");
  return status();
}

RelayStatus RelayManager::status() const {
  std::lock_guard lock(state_->mutex);
  return clone_relay_status(state_->state);
}

void RelayManager::set_event_sink(RelayEventSink sink) {
  std::lock_guard lock(app_handle_slot_->mutex);
  app_handle_slot_->sink = std::move(sink);
}

std::uint64_t RelayManager::generation() const {
  std::lock_guard lock(state_->mutex);
  return state_->state.generation;
}

}  // namespace cv::relay
