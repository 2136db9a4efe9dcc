#include "main/info_records.h"

#include "common/text.h"
#include "config/build_settings.h"
#include "platform/paths.h"

namespace cv::shell {

std::string local_device_name(const std::optional<std::string>& raw) {
  if (!raw || !is_valid_utf8(*raw)) return std::string(kDefaultDeviceName);
  auto name = trim_ws(*raw);
  return name.empty() ? std::string(kDefaultDeviceName) : name;
}

std::string local_device_name() { return local_device_name(platform::computer_name()); }

Json network_json(const lan::NetworkInfo& info) {
  return Json{{"lan_ip", info.lan_ip},
              {"subnet", info.subnet},
              {"gateway", info.gateway},
              {"interface_kind", info.interface_kind},
              {"network_name", info.network_name},
              {"ssid_redacted", info.ssid_redacted}};
}

Json durudadaz_info(const lan::NetworkInfo& info, std::string_view hostname) {
  Json out = network_json(info);
  out["app"] = "corvantis-companion";
  out["version"] = config::build::kVersion;
  out["os"] = "windows";
  out["arch"] = "x86_64";
  out["hostname"] = hostname;
  out["supports_in_app_updater"] = true;
  return out;
}

Json permissions_status(const lan::NetworkInfo& info) {
  return Json{{"platform", "windows"},
              {"location", "not_needed"},
              {"local_network", "granted"},
              {"notifications", "not_needed"},
              {"ssid_visible", !info.network_name.empty()},
              {"ssid", info.network_name}};
}

Json local_network_permission_reply(const lan::NetworkInfo& info) {
  return Json{{"ok", true}, {"state", "granted"}, {"permissions", permissions_status(info)}};
}

Json location_permission_reply(const lan::NetworkInfo& info) {
  return Json{{"ok", true},
              {"state", "not_needed"},
              {"prompt_shown", false},
              {"opened_settings", false},
              {"permissions", permissions_status(info)}};
}

Json notification_permission_reply(const lan::NetworkInfo& info) {
  return Json{{"ok", true}, {"state", "not_needed"}, {"permissions", permissions_status(info)}};
}

}  // namespace cv::shell
