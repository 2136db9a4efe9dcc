// The messages the server sends the relay, and the task that answers one
// server command.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "relay/relay_run.h"

namespace cv::relay {

// What one connection of a run adds to the run's context.
struct RelayConnection {
  // Set by "registered"; the handshake deadline stops applying then.
  bool registered = false;
  // Command replies go in here; the loop sends them.
  std::shared_ptr<Outbox> outbox;
};

// Handles one text frame: "registered", "error", "command" and
// "config_update" act, everything else is ignored without a trace. Runs in
// the loop's task between two reads; file work goes to the blocking pool.
// True when the run must end (the server turned the site relay off).
Task<bool> handle_relay_message(std::string_view text, RelayRun& run, RelayConnection& connection);

// Runs one command's action on the blocking pool (behind the env's action
// permits) and queues its command_result in `outbox`, waiting while the
// outbox is full. A reply whose connection has ended is dropped; a command
// still waiting for its turn when its connection ends is not run at all.
Task<void> relay_command_task(std::string action, std::string req_id, Json message, std::shared_ptr<Outbox> outbox,
                              std::shared_ptr<const RelayEnv> env);

// The result of an action whose blocking job was cancelled.
Json cancelled_action_result();

}  // namespace cv::relay
