// What one relay run works with: its own enrollment and enroll token, its
// generation, the shared state and handle slot, and the settings every run
// of a manager shares (RelayEnv).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "relay/relay_actions.h"
#include "relay/relay_socket.h"
#include "relay/relay_state.h"
#include "runtime/bounded_queue.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"

namespace cv::relay {

// The loop's time limits. The defaults are the product's; tests shorten them.
struct RelayTimings {
  // Name lookup, TCP, TLS and the upgrade together.
  std::chrono::milliseconds connect_timeout{12000};
  // From the register message to the server's "registered".
  std::chrono::milliseconds handshake_timeout{10000};
  std::chrono::milliseconds telemetry_period{20000};
  // The length of one step of the reconnect delay, which counts 2, 4, 8,
  // 16, 30, 30, ... steps.
  std::chrono::milliseconds backoff_step{1000};
};

inline constexpr std::uint64_t kBackoffStartSteps = 2;
inline constexpr std::uint64_t kBackoffMaxSteps = 30;
// Finished messages waiting for the loop to send them, per connection.
inline constexpr std::size_t kRelayOutboxCapacity = 64;
// Server commands whose actions run at once, over every run of a manager;
// further commands wait as tasks (no thread each) for a free turn.
inline constexpr std::size_t kMaxRelayActionsInFlight = 8;

// A counting gate for the actions of relay commands.
class ActionPermits {
 public:
  explicit ActionPermits(std::size_t count) : tokens_(count) {
    for (std::size_t i = 0; i < count; ++i) (void)tokens_.try_send(0);
  }
  // Waits (as a task) for a free turn. Honours cancellation.
  Task<void> acquire() { (void)co_await tokens_.receive(); }
  // A free turn when there is one at once.
  bool try_acquire() { return tokens_.try_receive().has_value(); }
  void release() { (void)tokens_.try_send(0); }

 private:
  rt::BoundedQueue<int> tokens_;
};

// Shared by every run of one manager; fixed when the manager is built.
struct RelayEnv {
  RelayTimings timings;
  RelayTls tls;
  RelayActionRunner run_action = [](std::string_view action, const Json& message) {
    return run_relay_action(action, message);
  };
  std::shared_ptr<ActionPermits> permits = std::make_shared<ActionPermits>(kMaxRelayActionsInFlight);
  // The runtime that runs the loop and the command tasks; nullptr: the
  // process-wide one, made on its first use.
  rt::Runtime* runtime = nullptr;

  rt::Runtime& runtime_or_default() const { return runtime ? *runtime : rt::runtime(); }
  // Read at each upgrade and telemetry tick.
  std::function<std::string()> local_ip;
  std::function<std::string()> device_name;
};

// Builds the env of a normal run: product timings, the system trust store,
// the LAN actions, this computer's address and name.
std::shared_ptr<RelayEnv> default_relay_env();

using Outbox = rt::BoundedQueue<std::string>;

// One relay run; owned by its loop task.
struct RelayRun {
  RelayConfig config;
  std::string enroll_token;
  rt::WatchReceiver<std::uint64_t> generation;
  std::shared_ptr<SharedRelayState> state;
  std::shared_ptr<AppHandleSlot> slot;
  std::uint64_t my_generation = 0;
  std::shared_ptr<const RelayEnv> env;
};

// Changes RelayState through `change` only while the state's generation is
// still the run's, then emits the status (also when the change was skipped).
template <typename F>
void guarded_write(RelayRun& run, F change) {
  {
    std::lock_guard lock(run.state->mutex);
    if (run.state->state.generation == run.my_generation) change(run.state->state);
  }
  emit_relay_status(*run.slot, *run.state);
}

// True while the run's generation is still the current one.
bool run_is_current(RelayRun& run);

}  // namespace cv::relay
