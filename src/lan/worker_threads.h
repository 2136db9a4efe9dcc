// Plain threads for the probes: a bounded pool that keeps the input order,
// a pool that takes its jobs while it runs, and a single background job
// joined later.
//
// A thread the system cannot make is an error result, never the end of the
// process: with at least one pool thread running the work still completes
// (more slowly); with none, the call says why. A job that throws gives its
// default value (no data), so one bad reply never ends the process either.
// Every thread started here is joined before the owning call returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

// Jobs handed over one at a time while earlier ones run: each gets a thread
// of its own while fewer than `max_threads` run, and waits for a free one
// otherwise, so the pool is as large as the work up to its bound. A worker
// ends when nothing is left to do. submit() and finish() are called from
// one thread (or under the caller's own ordering); a job that throws counts
// as done.
class JobPool {
 public:
  explicit JobPool(std::size_t max_threads);
  // Drops the jobs still waiting and joins the running ones.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  void submit(std::function<void()> job);

  // Waits until every submitted job has ended. An error ("failed to spawn
  // thread: ...") when jobs were left with no thread to run them. Call once,
  // after the last submit().
  Status finish();

  // Threads started so far (for tests and measurements).
  std::size_t threads_started() const;

 private:
  void work();
  void join_all();

  const std::size_t max_threads_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  std::size_t started_ = 0;
  std::optional<std::string> failure_;
};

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
