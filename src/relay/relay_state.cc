#include "relay/relay_state.h"

#include <limits>

namespace cv::relay {

RelayState initial_relay_state(const std::optional<RelayConfig>& saved) {
  RelayState state;
  state.site_id = std::string(kDefaultSiteId);
  if (!saved) return state;
  state.server_url = saved->server_url;
  state.device_id = saved->device_id;
  state.device_name = saved->device_name;
  // Only the empty text falls back here; white space counts as a site.
  if (!saved->site_id.empty()) state.site_id = saved->site_id;
  return state;
}

RelayStatus clone_relay_status(const RelayState& state) {
  RelayStatus status;
  status.server_url = state.server_url;
  status.site_id = state.site_id;
  status.device_id = state.device_id;
  status.device_name = state.device_name;
  status.last_error = state.last_error;
  status.running = state.running;
  status.connected = state.connected;
  return status;
}

std::string serialize_relay_status(const RelayStatus& status) {
  OrderedJsonObject out;
  out.add_bool("running", status.running)
      .add_bool("connected", status.connected)
      .add_text("server_url", status.server_url)
      .add_text("site_id", status.site_id)
      .add_text("device_id", status.device_id)
      .add_text("device_name", status.device_name)
      .add_text("last_error", status.last_error);
  return out.str();
}

Json relay_status_object(const RelayStatus& status) {
  Json out = Json::object();
  out["running"] = status.running;
  out["connected"] = status.connected;
  out["server_url"] = status.server_url;
  out["site_id"] = status.site_id;
  out["device_id"] = status.device_id;
  out["device_name"] = status.device_name;
  out["last_error"] = status.last_error;
  return out;
}

std::uint64_t next_generation(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? generation : generation + 1;
}

void emit_relay_status(AppHandleSlot& slot, SharedRelayState& state) {
  RelayStatus status;
  {
    std::lock_guard lock(state.mutex);
    status = clone_relay_status(state.state);
  }
  RelayEventSink sink;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.sink) return;
    sink = *slot.sink;
  }
  sink(kRelayStatusEvent, serialize_relay_status(status));
}

}  // namespace cv::relay
