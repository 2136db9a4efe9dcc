// The relay's shared record (RelayState), the copy of it that the page sees
// (RelayStatus), the enrollment a run works with (RelayConfig), and the
// "relay-status" event.
//
// RelayState lives behind one mutex shared by the manager and every relay
// run; it is held only while fields are copied or assigned, never across
// file, network or event work, and never together with another lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace cv::relay {

inline constexpr std::string_view kRelayStatusEvent = "relay-status";
// The site a relay serves when none is given.
inline constexpr std::string_view kDefaultSiteId = "home";

// One enrollment: the saved one in durudadaz-relay.json, or the one a run
// owns and changes. The device token is the device's credential: it never
// reaches RelayState, a reply, an event or the log unmasked.
struct RelayConfig {
  std::string server_url;
  std::string device_id;
  std::string device_token;
  std::string site_id;
  std::string device_name;

  bool operator==(const RelayConfig&) const = default;
};

struct RelayState {
  std::string server_url;
  std::string site_id;
  std::string device_id;
  std::string device_name;
  std::string last_error;        // empty: no error
  std::uint64_t generation = 0;  // +1 per start, stop and shutdown; saturates
  bool running = false;
  bool connected = false;
};

// The visible part of RelayState, detached from it.
struct RelayStatus {
  std::string server_url;
  std::string site_id;
  std::string device_id;
  std::string device_name;
  std::string last_error;
  bool running = false;
  bool connected = false;

  bool operator==(const RelayStatus&) const = default;
};

// The RelayState mutex and what it guards.
struct SharedRelayState {
  std::mutex mutex;
  RelayState state;
};

// Where "relay-status" goes: the application's event emitter, set once the
// application runs. A failed emit is the sink's own business.
using RelayEventSink = std::function<void(std::string_view event, std::string payload)>;

// The application-handle slot: empty until the setup hook fills it; never
// emptied afterwards.
struct AppHandleSlot {
  std::mutex mutex;
  std::optional<RelayEventSink> sink;
};

// The state when the manager is built from `saved` (or from nothing).
RelayState initial_relay_state(const std::optional<RelayConfig>& saved);

// The caller holds the state's lock.
RelayStatus clone_relay_status(const RelayState& state);

// Compact JSON in the record's own order: running, connected, server_url,
// site_id, device_id, device_name, last_error.
std::string serialize_relay_status(const RelayStatus& status);

// The same members as a generic object (keys sorted when written), for the
// diagnostics report.
Json relay_status_object(const RelayStatus& status);

// generation + 1, staying at the largest value.
std::uint64_t next_generation(std::uint64_t generation);

// Copies the status under the state lock, then hands it to the sink when
// the slot holds one. Any thread; holds no lock while emitting.
void emit_relay_status(AppHandleSlot& slot, SharedRelayState& state);

}  // namespace cv::relay
