// The process-wide diagnostics state: the activity log held in memory, the
// relay trace and the record of the last LAN scan.
//
// There is exactly one DiagState per process, made on its first use (by
// diag_log, record_relay_stage or lock_diag_state, whichever comes first,
// safely when several threads arrive together) and kept until the process
// ends. One mutex guards all of it. Its holders do in-memory work only: they
// never wait on anything else, never take another lock, never do file work
// and never hold it across an asynchronous wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace cv::diag {

// The activity log keeps the newest this many entries.
inline constexpr std::size_t kActivityLogCapacity = 250;

// One activity-log entry.
struct DiagEntry {
  std::uint64_t ts_ms = 0;       // now_ms() when the entry was made
  std::uint64_t uptime_sec = 0;  // whole seconds since DiagState was made
  std::string category;          // the entry's source: "relay", "lan", "ping", "prefs"
  std::string level;             // "info", "warn" or "error"
  std::string msg;               // trimmed and redacted

  bool operator==(const DiagEntry&) const = default;
};

// Fixed-capacity ring of entries, oldest first. Its storage is reserved when
// it is made, so it never grows; at capacity the oldest entry is dropped
// before the new one is stored.
class ActivityRing {
 public:
  explicit ActivityRing(std::size_t capacity = kActivityLogCapacity);

  void push_back(DiagEntry entry);
  void clear();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  // i = 0 is the oldest entry; i < size().
  const DiagEntry& at(std::size_t i) const;
  // Copies of every entry, oldest first.
  std::vector<DiagEntry> snapshot() const;

 private:
  std::size_t capacity_;
  std::vector<DiagEntry> slots_;
  std::size_t head_ = 0;  // index of the oldest entry in slots_
  std::size_t size_ = 0;
};

// The relay client's progress, written only by record_relay_stage.
struct RelayDiagnostics {
  std::uint64_t connect_attempts = 0;  // saturates at the largest value
  std::string last_stage = "idle";
  std::string last_error;             // redacted
  std::string last_ws_url_redacted;   // redacted
  std::uint64_t last_updated_ms = 0;  // now_ms() of the latest record

  bool operator==(const RelayDiagnostics&) const = default;
};

struct DiagState {
  ActivityRing logs;
  RelayDiagnostics relay_trace;
  // The last LAN scan's record, replaced whole by each scan; absent before
  // the first. It is held in the diagnostics report's JSON form (an object
  // with ts_ms, lan_ip, gateway, arp_exit_code, ...): the scan converts its
  // own ScanDiagnostics record when it stores it, so that this layer does not
  // depend on the LAN layer that defines the record.
  std::optional<Json> last_scan;
  // Monotonic origin of every uptime_sec.
  std::chrono::steady_clock::time_point started;

  // Whole seconds since `started` at `now` (0 should the clock read earlier).
  std::uint64_t uptime_sec(std::chrono::steady_clock::time_point now) const;
  // The same at the current monotonic time.
  std::uint64_t uptime_sec() const;
};

// A fresh state: empty log with its room reserved, trace at its start
// values, no scan, started now. The process-wide one is made by this on its
// first use; tests may make their own.
DiagState new_diag_state();

// Exclusive access to the process-wide DiagState while the object lives
// (making the state first if this is its first use). Hold it briefly and for
// in-memory work only; copy what you need and release it.
class DiagStateLock {
 public:
  DiagState& operator*() const { return *state_; }
  DiagState* operator->() const { return state_; }

 private:
  friend DiagStateLock lock_diag_state();
  DiagStateLock(std::unique_lock<std::mutex> lock, DiagState* state) : lock_(std::move(lock)), state_(state) {}

  std::unique_lock<std::mutex> lock_;
  DiagState* state_;
};

DiagStateLock lock_diag_state();

// Wall-clock milliseconds since the Unix epoch, the remainder dropped; 0 for
// a clock that reads before 1970. Any thread.
std::uint64_t now_ms();

// Records a relay stage in the relay trace. `error` and `ws_url`: an absent
// one leaves its field as it is; a present one, even empty, replaces it with
// its redact_secrets form. `count_attempt` adds one to connect_attempts
// (saturating). Writes nothing to the activity log. Any thread.
void record_relay_stage(std::string_view stage, std::optional<std::string_view> error,
                        std::optional<std::string_view> ws_url, bool count_attempt);

}  // namespace cv::diag
