// RelayManager: the relay's managed state and the operations through which
// the rest of the program controls it (start, auto-start, stop, shutdown
// for exit, status).
//
// One per process, built by main before the application starts. Every
// operation holds the state lock only for its field changes and releases it
// before it publishes the generation, writes the trace or the log, touches
// the file or emits. The operations may be called from any thread that is
// not a worker of the runtime (they do small file work); the commands call
// them on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "relay/relay_run.h"
#include "relay/relay_state.h"
#include "runtime/watch.h"

namespace cv::relay {

// The rejection of start for a server address that is not http(s).
inline constexpr std::string_view kServerUrlRefused =
    "Zorerov Idovi server address must begin with https:// (or http:// for this computer)";

class RelayManager {
 public:
  // Built from the saved enrollment (or nothing); its token is not kept.
  explicit RelayManager(const std::optional<RelayConfig>& saved,
                        std::shared_ptr<const RelayEnv> env = default_relay_env());
  ~RelayManager();
  RelayManager(const RelayManager&) = delete;
  RelayManager& operator=(const RelayManager&) = delete;

  // The body of start_site_relay: a new run for the page's enrollment data.
  // Refuses a server address that is not http(s); then nothing changes.
  Result<RelayStatus> start(const std::string& server_url, const std::string& enroll_token, const std::string& site_id,
                            const std::string& device_name);

  // Marks the relay running and starts one run with `config` and
  // `enroll_token` (the auto-start passes the saved enrollment and "").
  void spawn_run(RelayConfig config, std::string enroll_token);

  // Stops the relay and forgets the saved enrollment.
  RelayStatus stop_site_relay();

  // Stops the relay and keeps the saved enrollment; emits nothing.
  RelayStatus shutdown_for_exit();

  RelayStatus status() const;

  // Fills the application-handle slot: from now on status changes reach
  // `sink` as "relay-status" events.
  void set_event_sink(RelayEventSink sink);

  // For the diagnostics and for tests.
  std::uint64_t generation() const;
  const std::shared_ptr<SharedRelayState>& state() const { return state_; }

 private:
  // generation + 1, running := running, connected := false, last_error
  // cleared, under the lock; then published. Returns the new generation.
  std::uint64_t advance_generation(bool running, const RelayConfig* config);

  std::shared_ptr<SharedRelayState> state_;
  rt::WatchSender<std::uint64_t> generation_watch_;
  // Held for the manager's life and never read: the channel keeps a
  // receiver from the start.
  rt::WatchReceiver<std::uint64_t> generation_rx_;
  std::shared_ptr<AppHandleSlot> app_handle_slot_;
  std::shared_ptr<const RelayEnv> env_;
};

// A server address the relay accepts: "https://" or "http://" after
// trimming white space.
bool is_http_server_url(std::string_view server_url);

}  // namespace cv::relay
