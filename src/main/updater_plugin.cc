#include "main/updater_plugin.h"

#include "config/app_context.h"
#include "config/updater_key.h"
#include "main/async_command.h"
#include "main/update_commands.h"
#include "platform/http_client.h"

namespace cv::shell {
namespace {

class UpdaterPlugin final : public fw::Plugin {
 public:
  explicit UpdaterPlugin(std::shared_ptr<const ShellServices> services) : services_(std::move(services)) {
    check_ = task_command([s = services_](fw::AppHandle app, fw::Invoke) { return check_native_update(app, s); });
    install_ = task_command([s = services_](fw::AppHandle app, fw::Invoke) { return perform_native_update(app, s); });
  }

  std::string name() const override { return std::string(config::kUpdaterPluginName); }

  Status initialize(const fw::AppHandle&, const nlohmann::json& settings) override {
    return check_updater_settings(settings, services_->allow_loopback_http);
  }

  bool handle(const fw::AppHandle& app, fw::Invoke& call) override {
    if (call.command == "check") {
      check_(app, call);
    } else if (call.command == "download_and_install") {
      install_(app, call);
    } else if (call.command == "download" || call.command == "install") {
      // The package is verified and installed in one step, never handed out.
      call.responder.reject("the updater downloads and installs in one step: use download_and_install");
    } else {
      return false;
    }
    return true;
  }

 private:
  std::shared_ptr<const ShellServices> services_;
  CommandEntry check_;
  CommandEntry install_;
};

}  // namespace

Status check_updater_settings(const Json& settings, bool allow_loopback_http) {
  if (settings.is_null()) return {};
  if (!settings.is_object()) return Error("the updater settings are not an object");
  const auto endpoints = settings.find("endpoints");
  if (endpoints != settings.end()) {
    if (!endpoints->is_array()) return Error("the updater's endpoints are not a list");
    for (const auto& e : *endpoints) {
      if (!e.is_string() || !platform::is_fetchable_url(e.get<std::string>(), allow_loopback_http)) {
        return Error("the updater endpoint " + e.dump() + " is not an https URL");
      }
    }
  }
  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) return Error("the updater has no public key");
  if (auto key = config::decode_minisign_public_key(pubkey->get<std::string>()); !key) return key.error();
  return {};
}

std::shared_ptr<fw::Plugin> make_updater_plugin(std::shared_ptr<const ShellServices> services) {
  return std::make_shared<UpdaterPlugin>(std::move(services));
}

}  // namespace cv::shell
