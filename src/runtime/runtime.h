// The async runtime: a pool of worker threads running Boost.Asio coroutines
// (Task<T>) and a separate pool for blocking work.
//
// - runtime() is the process-wide runtime, made on first use and never
//   destroyed; its threads live until shutdown(). Tests may make their own
//   Runtime objects.
// - spawn() starts a task on its own strand of the worker pool and returns a
//   JoinHandle to cancel it, wait for it or detach it (drop the handle).
// - spawn_blocking() runs a plain function on the blocking pool from inside
//   a task and resumes the task with its result.
// - Timers are in runtime/time.h, the watch channel in runtime/watch.h and
//   bounded queues in runtime/bounded_queue.h.
//
// Threads: spawn, cancel and JoinHandle::wait may be called from any thread
// that is not a worker thread (wait and shutdown block); tasks themselves run
// on the workers and must never block there: blocking calls go through
// spawn_blocking. An exception other than cancellation that escapes a task
// ends the process (fatal_error).
#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/fatal.h"
#include "common/result.h"
#include "runtime/blocking_pool.h"
#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace cv::rt {

// Error texts of a task that did not run to its end.
inline constexpr const char* kTaskCancelled = "task cancelled";
inline constexpr const char* kRuntimeShutDown = "runtime shut down";
inline constexpr const char* kResultTaken = "task result already taken";

// How long shutdown() lets cancelled tasks unwind before it stops the
// worker pool regardless.
inline constexpr std::chrono::milliseconds kShutdownGrace{2000};

struct RuntimeOptions {
  // Worker threads; 0 means one per hardware thread, at least 2.
  std::size_t worker_threads = 0;
  std::size_t max_blocking_threads = kMaxBlockingThreads;
  std::chrono::milliseconds shutdown_grace = kShutdownGrace;
};

template <typename T>
class JoinHandle;

namespace detail {

// The part of a spawned task that the runtime sees: its strand and its
// cancellation signal, which is only touched on that strand.
class TaskControl : public std::enable_shared_from_this<TaskControl> {
 public:
  explicit TaskControl(Executor strand) : strand_(std::move(strand)) {}
  virtual ~TaskControl() = default;
  TaskControl(const TaskControl&) = delete;
  TaskControl& operator=(const TaskControl&) = delete;

  // The task's strand until it finishes; none afterwards, so that a handle
  // may outlive its runtime.
  std::optional<Executor> strand() const {
    std::lock_guard lock(strand_mu_);
    return strand_;
  }
  boost::asio::cancellation_slot slot() { return signal_.slot(); }
  std::uint64_t id() const { return id_; }
  void set_id(std::uint64_t id) { id_ = id; }

  // Any thread: asks the task to stop at its current or next await point;
  // no effect once it has finished.
  void request_cancel();
  bool finished() const { return finished_.load(); }
  // Ends the task's handle with kRuntimeShutDown unless it has a result.
  virtual void abandon() = 0;

 private:
  mutable std::mutex strand_mu_;
  std::optional<Executor> strand_;
  // Lives as long as the task's state: asio's handlers stay attached to it.
  boost::asio::cancellation_signal signal_;
  std::uint64_t id_ = 0;

 protected:
  void mark_finished() {
    finished_.store(true);
    std::lock_guard lock(strand_mu_);
    strand_.reset();
  }

  std::atomic<bool> finished_{false};
};

template <typename T>
class TaskState final : public TaskControl {
 public:
  using TaskControl::TaskControl;

  // The first result wins; later ones are ignored.
  void complete(Result<T> r) {
    {
      std::lock_guard lock(mu_);
      if (result_ || taken_) return;
      result_.emplace(std::move(r));
    }
    mark_finished();
    cv_.notify_all();
    wake_.notify();
  }
  void abandon() override { complete(make_error(kRuntimeShutDown)); }

  Result<T> wait_blocking() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return result_.has_value() || taken_; });
    return take_locked();
  }

  Task<Result<T>> wait_async() {
    while (true) {
      {
        std::lock_guard lock(mu_);
        if (result_ || taken_) co_return take_locked();
      }
      co_await wake_.wait();
    }
  }

 private:
  Result<T> take_locked() {
    if (taken_) return make_error(kResultTaken);
    taken_ = true;
    Result<T> r = std::move(*result_);
    result_.reset();
    return r;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<T>> result_;
  bool taken_ = false;
  Wakeup wake_;
};

// A coroutine that owns `f` in its frame while the coroutine `f()` runs.
template <typename T, typename F>
Task<T> own_and_run(F f) {
  if constexpr (std::is_void_v<T>) {
    co_await f();
  } else {
    co_return co_await f();
  }
}

[[noreturn]] void task_failed(const std::string& what);
// Nothing for a cancellation (also when it is the first of several, as the
// `||` operator reports them), else the exception's text.
std::optional<std::string> failure_text(std::exception_ptr e);
// Fatal when the calling thread is a worker of any runtime: blocking there
// could stall the very tasks it waits for.
void refuse_blocking_on_worker(const char* what);

}  // namespace detail

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  // Shuts down first.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The worker pool's executor, for timers and channels made outside a task.
  Executor executor();
  // A new strand on the worker pool.
  Executor make_strand();

  // Starts `task` on a strand of its own. After shutdown() began the handle
  // is at once finished with kRuntimeShutDown.
  template <typename T>
  JoinHandle<T> spawn(Task<T> task);

  // Starts the coroutine `f()`; `f` is moved into the task and outlives it,
  // so a lambda's captures stay valid while the coroutine runs.
  template <typename F>
  requires std::is_invocable_v<F&>
  auto spawn(F f) -> JoinHandle<typename std::invoke_result_t<F&>::value_type>;

  // Runs `job` on the blocking pool; false after shutdown began.
  bool submit_blocking(BlockingJob job);

  // Cancels every task, lets them unwind (at most the options' shutdown_grace), stops and
  // joins the worker threads, finishes the handles of tasks that did not end
  // with kRuntimeShutDown, then drops queued blocking jobs, waits for the
  // running ones and joins the blocking threads. Idempotent. Not from a
  // worker or blocking thread. A task that keeps running after it was
  // cancelled is a defect: its frame is then destroyed unfinished.
  void shutdown();
  bool is_shut_down() const;

  std::size_t worker_count() const;
  std::size_t live_tasks() const;
  std::size_t blocking_thread_count() const;

  // The runtime whose worker runs the calling thread, else runtime().
  static Runtime& current();
  // True on a worker thread of any runtime.
  static bool on_worker_thread();

 private:
  bool register_task(const std::shared_ptr<detail::TaskControl>& task);
  void unregister_task(std::uint64_t id);

  template <typename T>
  static Task<void> run_task(Task<T> task, std::shared_ptr<detail::TaskState<T>> state, Runtime* rt);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide runtime.
Runtime& runtime();

// The handle of a spawned task. Move-only; dropping it detaches the task,
// which then runs to its end unobserved. A handle may outlive its runtime,
// except the handle of a task that shutdown() had to abandon.
template <typename T>
class JoinHandle {
 public:
  JoinHandle() = default;

  bool valid() const { return state_ != nullptr; }
  // Any thread; no effect on a finished task.
  void cancel() const {
    if (state_) state_->request_cancel();
  }
  bool is_finished() const { return state_ && state_->finished(); }

  // The task's result; kTaskCancelled when it ended by cancellation. The
  // result is handed out once. Blocks: never on a worker thread.
  Result<T> wait() {
    detail::refuse_blocking_on_worker("JoinHandle::wait");
    if (!state_) return make_error(kResultTaken);
    return state_->wait_blocking();
  }

  // The same from a coroutine; one awaiter at a time. Cancelling the
  // awaiter does not cancel the task.
  Task<Result<T>> join() {
    auto state = state_;
    if (!state) co_return make_error(kResultTaken);
    co_return co_await state->wait_async();
  }

 private:
  friend class Runtime;
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState<T>> state_;
};

// Spawns on the process-wide runtime.
template <typename T>
JoinHandle<T> spawn(Task<T> task) {
  return runtime().spawn(std::move(task));
}
template <typename F>
requires std::is_invocable_v<F&>
auto spawn(F f) { return runtime().spawn(std::move(f)); }

// Runs `task` on the process-wide runtime and waits for its result, for
// synchronous callers (the main thread). Never on a worker thread.
template <typename T>
Result<T> block_on(Task<T> task) {
  return runtime().spawn(std::move(task)).wait();
}

// From inside a task: runs `f()` on the blocking pool of the task's runtime
// and resumes with its result. Cancelling the awaiting task resumes it at
// once with the cancellation exception; `f` still runs to its end and its
// result is dropped. After shutdown began it throws the cancellation
// exception without running `f`.
template <typename F>
requires std::is_invocable_v<F&>
auto spawn_blocking(F f) -> Task<std::decay_t<std::invoke_result_t<F&>>> {
  using R = std::decay_t<std::invoke_result_t<F&>>;
  struct Call {
    std::mutex mu;
    bool done = false;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr error;
    Wakeup wake;
  };
  auto call = std::make_shared<Call>();
  const bool queued = Runtime::current().submit_blocking(BlockingJob([call, fn = std::move(f)]() mutable {
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        auto v = fn();
        std::lock_guard lock(call->mu);
        call->value.emplace(std::move(v));
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(call->mu);
      call->error = error;
      call->done = true;
    }
    call->wake.notify();
  }));
  if (!queued) throw_cancelled();
  while (true) {
    {
      std::lock_guard lock(call->mu);
      if (call->done) break;
    }
    co_await call->wake.wait();
  }
  // The job has finished: nothing else touches `call` any more.
  if (call->error) std::rethrow_exception(call->error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*call->value);
}

// ---- implementation ----

template <typename T>
Task<void> Runtime::run_task(Task<T> task, std::shared_ptr<detail::TaskState<T>> state, Runtime* rt) {
  std::optional<Result<T>> result;
  std::optional<std::string> failure;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result.emplace(Status());
    } else {
      result.emplace(co_await std::move(task));
    }
  } catch (...) {
    failure = detail::failure_text(std::current_exception());
    if (!failure) result.emplace(make_error(kTaskCancelled));
  }
  if (!result) detail::task_failed(*failure);
  state->complete(std::move(*result));
  rt->unregister_task(state->id());
}

template <typename T>
JoinHandle<T> Runtime::spawn(Task<T> task) {
  Executor strand = make_strand();
  auto state = std::make_shared<detail::TaskState<T>>(strand);
  if (!register_task(state)) {
    state->complete(make_error(kRuntimeShutDown));
    return JoinHandle<T>(std::move(state));
  }
  boost::asio::co_spawn(strand, run_task<T>(std::move(task), state, this),
                        boost::asio::bind_cancellation_slot(state->slot(), [state, strand](std::exception_ptr e) {
                          if (e) detail::task_failed("exception outside the task body");
                          // asio still touches the cancellation signal while it
                          // winds the coroutine down after this handler. In a
                          // later one it is done: the slot (which holds a copy
                          // of the strand) is cleared there, so that the state
                          // may outlive the runtime.
                          boost::asio::post(strand, [state] { state->slot().clear(); });
                        }));
  return JoinHandle<T>(std::move(state));
}

template <typename F>
requires std::is_invocable_v<F&>
auto Runtime::spawn(F f) -> JoinHandle<typename std::invoke_result_t<F&>::value_type> {
  using T = typename std::invoke_result_t<F&>::value_type;
  return spawn(detail::own_and_run<T>(std::move(f)));
}

}  // namespace cv::rt
