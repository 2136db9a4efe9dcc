#include "main/relay_commands.h"

#include <array>
#include <string>

#include "diag/activity_log.h"
#include "main/ipc_args.h"
#include "main/lan_commands.h"
#include "relay/relay_config.h"

namespace cv::shell {
namespace {

constexpr std::string_view kStateParam = "relayMgr";

// The reply of the relay commands: the status in its own member order.
std::string status_reply(const relay::RelayStatus& status) { return relay::serialize_relay_status(status); }

}  // namespace

void register_relay_commands(CommandTable& table) {
  table.add("get_relay_status", sync_text_command([](const fw::AppHandle& app, const fw::Invoke& call,
                                                     const CallArgs&) -> Result<std::string> {
              auto mgr = command_state<relay::RelayManager>(app, call.command, kStateParam);
              if (!mgr) return mgr.error();
              return status_reply((*mgr)->status());
            }));
  table.add(
      "start_site_relay", sync_text_command([](const fw::AppHandle& app, const fw::Invoke& call,
                                               const CallArgs& args) -> Result<std::string> {
        auto mgr = command_state<relay::RelayManager>(app, call.command, kStateParam);
        if (!mgr) return mgr.error();
        static constexpr std::array<std::string_view, 4> kKeys{"serverUrl", "enrollToken", "siteId", "deviceName"};
        std::array<std::string, 4> texts;
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
          auto value = required_text(args, kKeys[i]);
          if (!value) return value.error();
          texts[i] = std::move(*value);
        }
        auto status = (*mgr)->start(texts[0], texts[1], texts[2], texts[3]);
        if (!status) return status.error();
        return status_reply(*status);
      }));
  table.add("stop_site_relay", sync_text_command([](const fw::AppHandle& app, const fw::Invoke& call,
                                                    const CallArgs&) -> Result<std::string> {
              auto mgr = command_state<relay::RelayManager>(app, call.command, kStateParam);
              if (!mgr) return mgr.error();
              return status_reply((*mgr)->stop_site_relay());
            }));
}

std::shared_ptr<relay::RelayManager> make_relay_manager(const ShellServices& services) {
  auto env = relay::default_relay_env();
  if (!services.network_scans_enabled) {
    env->run_action = [](std::string_view action, const Json& message) {
      if (action == "ping") return relay::run_relay_action(action, message);
      Json refused = Json::object();
      refused["ok"] = false;
      refused["error"] = kScansDisabled;
      return refused;
    };
  }
  return std::make_shared<relay::RelayManager>(relay::load_relay_config(), std::move(env));
}

void connect_relay_to_app(const fw::AppHandle& app) {
  auto mgr = app.state<relay::RelayManager>();
  if (!mgr) return;
  // The manager is the application's own state: it holds the application weakly.
  mgr->set_event_sink([weak = fw::WeakAppHandle(app)](std::string_view event, std::string payload) {
    if (auto live = weak.lock()) (void)live.emit(event, std::move(payload));
  });
  auto saved = relay::load_relay_config();
  if (!saved || saved->server_url.empty() || saved->device_token.empty()) return;
  diag::diag_log(diag::kCategoryRelay, diag::kLevelInfo,
                 "auto-starting Zorerov Idovi site=" + saved->site_id + " url=" + saved->server_url);
  mgr->spawn_run(std::move(*saved), "");
}

void shut_relay_down_for_exit(const fw::AppHandle& app) {
  if (auto mgr = app.state<relay::RelayManager>()) (void)mgr->shutdown_for_exit();
}

}  // namespace cv::shell
