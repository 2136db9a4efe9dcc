#include "main/info_commands.h"

#include <array>

#include "config/build_settings.h"
#include "diag/diagnostics_report.h"
#include "main/async_command.h"
#include "main/info_records.h"
#include "main/notifications.h"
#include "main/open_url.h"

namespace cv::shell {
namespace {

using Reply = std::function<Json(const std::vector<std::string>& texts)>;

// A command whose required texts `keys` are read in order and whose job
// writes the value of `reply` as its answer.
template <std::size_t N>
CommandEntry job_command(std::array<std::string_view, N> keys, Reply reply) {
  return blocking_command(
      [keys, reply](const fw::AppHandle&, const fw::Invoke&, const CallArgs& args) -> Result<BlockingWork> {
        auto texts = required_texts(args, keys);
        if (!texts) return texts.error();
        return BlockingWork(
            [reply, texts = std::move(*texts)]() -> Result<std::string> { return json_compact(reply(texts)); });
      });
}

CommandEntry no_args_command(std::function<Json()> reply) {
  return job_command(std::array<std::string_view, 0>{}, [reply](const std::vector<std::string>&) { return reply(); });
}

// The diagnostics report takes the relay's status when the call starts,
// before its job reads the network.
CommandEntry diagnostics_command(std::shared_ptr<const ShellServices> services) {
  return blocking_command(
      [services](const fw::AppHandle& app, const fw::Invoke&, const CallArgs&) -> Result<BlockingWork> {
        Json relay = services->relay_status ? services->relay_status(app) : Json::object();
        if (!relay.is_object()) relay = Json::object();
        return BlockingWork([relay = std::move(relay)]() -> Result<std::string> {
          const auto info = lan::network_info();
          diag::ReportInputs inputs;
          inputs.version = std::string(config::build::kVersion);
          inputs.network = network_json(info);
          inputs.permissions = permissions_status(lan::network_info());
          inputs.relay = relay;
          inputs.executable_path = diag::executable_path_text();
          inputs.log_file_path = diag::log_file_path_text();
          return json_compact(diag::durudadaz_diagnostics(inputs));
        });
      });
}

}  // namespace

void register_info_commands(CommandTable& table, std::shared_ptr<const ShellServices> services) {
  table.add("get_durudadaz_info", no_args_command([] {
              const auto info = lan::network_info();
              return durudadaz_info(info, local_device_name());
            }));
  table.add("get_permissions_status", no_args_command([] { return permissions_status(lan::network_info()); }));
  table.add("request_local_network_permission",
            no_args_command([] { return local_network_permission_reply(lan::network_info()); }));
  table.add("request_location_permission",
            no_args_command([] { return location_permission_reply(lan::network_info()); }));
  table.add("request_notification_permission",
            no_args_command([] { return notification_permission_reply(lan::network_info()); }));
  table.add("send_desktop_notification",
            job_command(std::array<std::string_view, 2>{"title", "body"}, [services](const auto& t) {
              return show_toast_notification(t[0], t[1], *services->notifier);
            }));
  table.add("open_privacy_settings", job_command(std::array<std::string_view, 1>{"section"},
                                                 [](const auto& t) { return open_privacy_settings_page(t[0]); }));
  table.add("open_external_url", job_command(std::array<std::string_view, 1>{"url"}, [services](const auto& t) {
              return open_url_in_browser(t[0], *services->url_opener);
            }));
  table.add("get_durudadaz_diagnostics", diagnostics_command(services));
  table.add("clear_durudadaz_logs", no_args_command([] { return diag::clear_activity_log(); }));
}

}  // namespace cv::shell
