// Plain threads for the probes: a bounded pool that keeps the input order,
// and a single background job joined later.
//
// A thread the system cannot make is an error result, never the end of the
// process: with at least one pool thread running the work still completes
// (more slowly); with none, the call says why. A job that throws gives its
// default value (no data), so one bad reply never ends the process either.
// Every thread started here is joined before the owning call returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.h"

namespace cv::lan {

// "failed to spawn thread: <reason>"
std::string spawn_failure_text(const std::system_error& e);

// Runs `job(i)` for every i in [0, count) on at most `max_threads` threads;
// result i belongs to input i. Blocks until all jobs have ended.
template <typename R, typename Job>
Result<std::vector<R>> run_bounded(std::size_t count, std::size_t max_threads, Job job) {
  std::vector<R> results(count);
  if (count == 0) return results;
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        results[i] = job(i);
      } catch (...) {
        results[i] = R{};
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t wanted = std::min(count, max_threads == 0 ? std::size_t{1} : max_threads);
  threads.reserve(wanted);
  std::optional<std::string> failure;
  for (std::size_t t = 0; t < wanted; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error& e) {
      failure = spawn_failure_text(e);
      break;
    }
  }
  for (auto& th : threads) th.join();
  if (threads.empty()) return make_error(failure.value_or("failed to spawn thread"));
  return results;
}

// One job on a thread of its own; join() waits and hands back its value.
// Joined on destruction when the owner returns early.
template <typename R>
class BackgroundJob {
 public:
  BackgroundJob() = default;
  BackgroundJob(BackgroundJob&&) = default;
  BackgroundJob& operator=(BackgroundJob&&) = delete;
  ~BackgroundJob() {
    if (thread_.joinable()) thread_.join();
  }

  static Result<BackgroundJob> start(std::function<R()> job) {
    BackgroundJob b;
    b.state_ = std::make_unique<State>();
    State* state = b.state_.get();
    try {
      b.thread_ = std::thread([state, job = std::move(job)] {
        try {
          state->value = job();
        } catch (...) {
          state->value = R{};
        }
      });
    } catch (const std::system_error& e) {
      return make_error(spawn_failure_text(e));
    }
    return b;
  }

  // Waits for the job; call once.
  R join() {
    if (thread_.joinable()) thread_.join();
    return std::move(state_->value);
  }

 private:
  struct State {
    R value{};
  };
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace cv::lan
