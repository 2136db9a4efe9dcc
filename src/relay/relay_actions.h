// The actions the server may ask of the relay, run against the LAN layer.
#pragma once

#include <functional>
#include <string_view>

#include "common/json.h"

namespace cv::relay {

// How a relay run carries out one command: the action name and the whole
// command message in, the result object out. Blocking; called on the
// blocking pool, several at once.
using RelayActionRunner = std::function<Json(std::string_view action, const Json& message)>;

// The LAN operations behind the actions, each answering its result object.
// lan_relay_workers() gives the real ones.
struct RelayWorkers {
  std::function<Json()> scan;
  std::function<Json(std::string_view mac)> wake;
  std::function<Json(std::string_view addr)> ping;
  std::function<Json(std::string_view addr, std::string_view name, std::string_view vendor)> fingerprint;
};
const RelayWorkers& lan_relay_workers();

// "ping", "relay_scan", "relay_wol" (mac), "relay_ping" (addr) and
// "relay_fingerprint" (addr, name, vendor); parameters are top-level
// string members of the message, the empty text otherwise. Any other
// name, the empty one included, gives the unsupported-action result.
Json run_relay_action(std::string_view action, const Json& message, const RelayWorkers& workers);
Json run_relay_action(std::string_view action, const Json& message);

// {"error": "Unsupported desktop relay action: {action}", "ok": false}
Json unsupported_relay_action(std::string_view action);

}  // namespace cv::relay
