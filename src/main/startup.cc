#include "main/startup.h"

#include <optional>

#include "config/build_settings.h"
#include "main/desktop_commands.h"
#include "main/environment.h"
#include "main/info_commands.h"
#include "main/lan_commands.h"
#include "main/relay_commands.h"
#include "main/setup.h"
#include "main/update_commands.h"
#include "main/window_commands.h"
#include "platform/thread.h"

namespace cv::shell {

Result<StartupOptions> parse_command_line(const std::vector<std::string>& args) {
  StartupOptions options;
  for (const auto& arg : args) {
    if (arg == "--no-network-scans") {
      options.network_scans_enabled = false;
    } else {
      return Error("unknown argument: " + arg);
    }
  }
  return options;
}

std::shared_ptr<ShellServices> default_services(const StartupOptions& options) {
  auto services = std::make_shared<ShellServices>();
  services->production_origin = https_origin(config::build::kProductionHost);
  services->staging_origin = https_origin(config::build::kStagingHost);
  services->network_scans_enabled = options.network_scans_enabled;
  services->running_version = std::string(config::build::kVersion);
  services->allow_loopback_http = config::build::kUpdaterAllowLoopbackHttp;
  services->relay_status = [](const fw::AppHandle& app) {
    auto relay = app.state<relay::RelayManager>();
    return relay ? relay::relay_status_object(relay->status()) : Json::object();
  };
  services->shutdown_relay = shut_relay_down_for_exit;
  return services;
}

std::shared_ptr<CommandTable> shell_commands(std::shared_ptr<const ShellServices> services) {
  auto table = std::make_shared<CommandTable>();
  register_lan_commands(*table, services);
  register_desktop_commands(*table, services);
  register_window_commands(*table);
  register_info_commands(*table, services);
  register_update_commands(*table, services);
  register_relay_commands(*table);
  return table;
}

void assemble_shell(fw::Builder& builder, std::shared_ptr<relay::RelayManager> relay, const DurudadazPrefs& prefs,
                    EventServices env, std::shared_ptr<const CommandTable> commands) {
  auto prefs_state = std::make_shared<PrefsState>(prefs);
  builder.manage(std::move(relay))
      .manage(std::make_shared<PendingUpdate>())
      .manage(prefs_state)
      .manage(std::make_shared<TrayHandles>())
      .on_window_event([prefs_state](const std::shared_ptr<fw::Window>& w, fw::WindowEvent& e) {
        on_main_window_event(w, e, *prefs_state);
      })
      .on_menu_event([env](const fw::AppHandle& app, const fw::MenuEvent& e) { on_app_menu_event(app, e, env); })
      .invoke_handler([commands](const fw::AppHandle& app, fw::Invoke& call) { return commands->dispatch(app, call); })
      .setup([env](const fw::AppHandle& app) { return setup_app(app, env); });
}

Result<fw::Context> create_context_on_thread(const std::function<fw::Context()>& make) {
  std::optional<fw::Context> slot;
  auto started =
      platform::run_on_thread_and_join(kContextThreadName, kContextThreadStackBytes, [&] { slot.emplace(make()); });
  if (!started) return Error("unable to create thread with 8MiB stack: " + started.message());
  return std::move(*slot);
}

}  // namespace cv::shell
