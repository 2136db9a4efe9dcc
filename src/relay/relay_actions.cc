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

const RelayWorkers& lan_relay_workers() {
  static const RelayWorkers workers{
      scan_result,
      [](std::string_view mac) { return lan::wake_on_lan(mac); },
      [](std::string_view addr) { return lan::ping_host(addr); },
      [](std::string_view addr, std::string_view name, std::string_view vendor) {
        return lan::fingerprint_host(addr, name, vendor);
      },
  };
  return workers;
}

Json run_relay_action(std::string_view action, const Json& message, const RelayWorkers& workers) {
  if (action == "ping") {
    Json out = Json::object();
    out["ok"] = true;
    out["pong"] = true;
    return out;
  }
  if (action == "relay_scan") return workers.scan();
  if (action == "relay_wol") return workers.wake(param(message, "mac"));
  if (action == "relay_ping") return workers.ping(param(message, "addr"));
  if (action == "relay_fingerprint") {
    return workers.fingerprint(param(message, "addr"), param(message, "name"), param(message, "vendor"));
  }
  return unsupported_relay_action(action);
}

Json run_relay_action(std::string_view action, const Json& message) {
  return run_relay_action(action, message, lan_relay_workers());
}

}  // namespace cv::relay
