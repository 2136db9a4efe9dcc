#include "main/environment.h"

#include <boost/url/parse.hpp>

#include "config/app_context.h"
#include "main/main_window.h"

namespace cv::shell {

std::string dashboard_origin(const fw::AppHandle& app, std::string_view fallback) {
  auto window = main_window(app);
  if (!window) return std::string(fallback);
  auto url = window->url();
  if (!url) return std::string(fallback);
  return http_origin(*url).value_or(std::string(fallback));
}

std::vector<std::string> updater_endpoints(std::string_view origin, const std::vector<std::string>& configured) {
  if (origin.substr(0, 8) == "https://") {
    auto base = origin;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string endpoint = std::string(base) + std::string(kUpdateManifestPath);
    if (boost::urls::parse_absolute_uri(endpoint)) return {endpoint};
  }
  return configured;
}

Result<UpdaterSettings> updater_settings_for(const fw::Context& context, std::string_view origin,
                                             const ShellServices& services) {
  const auto& all = context.plugin_settings;
  const auto entry = all.is_object() ? all.find(std::string(config::kUpdaterPluginName)) : all.end();
  if (!all.is_object() || entry == all.end() || !entry->is_object()) return Error("the updater has no settings");
  const auto endpoints = entry->find("endpoints");
  const auto pubkey = entry->find("pubkey");
  if (endpoints == entry->end() || !endpoints->is_array()) return Error("the updater's endpoints are not a list");
  if (pubkey == entry->end() || !pubkey->is_string()) return Error("the updater has no public key");
  std::vector<std::string> configured;
  for (const auto& e : *endpoints) {
    if (!e.is_string()) return Error("the updater's endpoints are not all texts");
    configured.push_back(e.get<std::string>());
  }
  UpdaterSettings settings;
  settings.endpoints = updater_endpoints(origin, configured);
  settings.public_key = pubkey->get<std::string>();
  settings.allow_loopback_http = services.allow_loopback_http;
  settings.running_version = services.running_version;
  return settings;
}

Result<std::unique_ptr<Updater>> build_updater_for_env(const fw::AppHandle& app, const ShellServices& services) {
  const auto origin = dashboard_origin(app, services.production_origin);
  auto settings = updater_settings_for(app.context(), origin, services);
  if (!settings) return settings.error();
  return services.make_updater(*settings);
}

}  // namespace cv::shell
