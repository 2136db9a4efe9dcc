#include "diag/diag_state.h"

#include <cassert>
#include <limits>

#include "diag/redact.h"
#include "platform/clock.h"

namespace cv::diag {
namespace {

struct GuardedState {
  std::mutex mu;
  DiagState state = new_diag_state();
};

GuardedState& guarded_state() {
  // A function-local static: made once, even when several threads arrive
  // together, and never destroyed, so that threads still logging while the
  // process exits find it intact.
  static GuardedState* const instance = new GuardedState();
  return *instance;
}

}  // namespace

ActivityRing::ActivityRing(std::size_t capacity) : capacity_(capacity) { slots_.reserve(capacity_); }

void ActivityRing::push_back(DiagEntry entry) {
  if (capacity_ == 0) return;
  if (slots_.size() < capacity_) {
    // Still filling the reserved storage; head_ stays 0 until it is full.
    slots_.push_back(std::move(entry));
    ++size_;
    return;
  }
  slots_[head_] = std::move(entry);
  head_ = (head_ + 1) % capacity_;
}

void ActivityRing::clear() {
  slots_.clear();  // keeps the reserved storage
  head_ = 0;
  size_ = 0;
}

const DiagEntry& ActivityRing::at(std::size_t i) const {
  assert(i < size_);
  return slots_[(head_ + i) % slots_.size()];
}

std::vector<DiagEntry> ActivityRing::snapshot() const {
  std::vector<DiagEntry> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) out.push_back(at(i));
  return out;
}

std::uint64_t DiagState::uptime_sec(std::chrono::steady_clock::time_point now) const {
  if (now <= started) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - started).count());
}

std::uint64_t DiagState::uptime_sec() const { return uptime_sec(platform::monotonic_now()); }

DiagState new_diag_state() {
  DiagState s;
  s.started = platform::monotonic_now();
  return s;
}

DiagStateLock lock_diag_state() {
  GuardedState& g = guarded_state();
  return DiagStateLock(std::unique_lock(g.mu), &g.state);
}

std::uint64_t now_ms() { return platform::unix_millis(platform::wall_clock_now()); }

void record_relay_stage(std::string_view stage, std::optional<std::string_view> error,
                        std::optional<std::string_view> ws_url, bool count_attempt) {
  // Masking and the clock reading happen before the lock is taken so that
  // its hold stays as short as the stores.
  std::optional<std::string> masked_error;
  if (error) masked_error = redact_secrets(*error);
  std::optional<std::string> masked_url;
  if (ws_url) masked_url = redact_secrets(*ws_url);
  const std::uint64_t ts = now_ms();

  DiagStateLock state = lock_diag_state();
  RelayDiagnostics& trace = state->relay_trace;
  if (count_attempt && trace.connect_attempts < std::numeric_limits<std::uint64_t>::max()) {
    ++trace.connect_attempts;
  }
  trace.last_stage = std::string(stage);
  trace.last_updated_ms = ts;
  if (masked_error) trace.last_error = std::move(*masked_error);
  if (masked_url) trace.last_ws_url_redacted = std::move(*masked_url);
}

}  // namespace cv::diag
