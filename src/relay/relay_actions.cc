#include "relay/relay_actions.h"

#include <string>

#include "lan/fingerprint.h"
#include "lan/host_ping.h"
#include "lan/lan_device.h"
#include "lan/lan_scan.h"
#include "relay/relay_messages.h"

namespace cv::relay {
namespace {

std::string param(const Json& message, std::string_view key) { return string_member(message, key).value_or(""); }

Json scan_result() {
  auto devices = lan::run_lan_scan();
  Json out = Json::object();
  if (!devices) {
    out["ok"] = false;
    out["error"] = devices.message();
    return out;
  }
  Json list = Json::array();
  for (const auto& device : *devices) list.push_back(lan::lan_device_object(device));
  out["devices"] = std::move(list);
  out["ok"] = true;
  return out;
}

}  // namespace

Json unsupported_relay_action(std::string_view action) {
  Json out = Json::object();
  out["error"] = "Unsupported desktop relay action: " + std::string(action);
  out["ok"] = false;
  return out;
}

Json run_relay_action(std::string_view action, const Json& message) {
  if (action == "ping") {
    Json out = Json::object();
    out["ok"] = true;
    out["pong"] = true;
    return out;
  }
  if (action == "relay_scan") return scan_result();
  if (action == "relay_wol") return lan::wake_on_lan(param(message, "mac"));
  if (action == "relay_ping") return lan::ping_host(param(message, "addr"));
  if (action == "relay_fingerprint") {
    return lan::fingerprint_host(param(message, "addr"), param(message, "name"), param(message, "vendor"));
  }
  return unsupported_relay_action(action);
}

}  // namespace cv::relay
