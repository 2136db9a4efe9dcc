#include "runtime/runtime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cv::rt {
namespace {

thread_local Runtime* tl_worker_runtime = nullptr;

std::size_t default_worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

}  // namespace

namespace detail {

void TaskControl::request_cancel() {
  // The signal is not thread-safe; it is only ever emitted on the task's
  // strand, where the coroutine also installs its handlers.
  auto strand = this->strand();
  if (!strand || finished()) return;
  boost::asio::post(*strand, [self = shared_from_this()] {
    if (!self->finished()) self->signal_.emit(boost::asio::cancellation_type::terminal);
  });
}

std::optional<std::string> failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& error) {
    if (is_cancellation(error)) return std::nullopt;
    return std::string(error.what());
  } catch (const boost::asio::multiple_exceptions& several) {
    return failure_text(several.first_exception());
  } catch (const std::exception& other) {
    return std::string(other.what());
  } catch (...) {
    return std::string("unknown exception");
  }
}

void task_failed(const std::string& what) { fatal_error("task ended with an exception: " + what); }

void refuse_blocking_on_worker(const char* what) {
  if (tl_worker_runtime != nullptr) fatal_error(std::string(what) + " called on a runtime worker thread");
}

}  // namespace detail

struct Runtime::Impl {
  explicit Impl(const RuntimeOptions& options)
      : shutdown_grace(options.shutdown_grace), blocking(options.max_blocking_threads) {}

  const std::chrono::milliseconds shutdown_grace;
  boost::asio::io_context io;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{io.get_executor()};
  std::vector<std::thread> workers;
  std::size_t worker_total = 0;
  BlockingPool blocking;

  mutable std::mutex mu;
  std::condition_variable tasks_changed;
  std::unordered_map<std::uint64_t, std::shared_ptr<detail::TaskControl>> tasks;
  std::uint64_t next_id = 1;
  std::size_t running_workers = 0;
  bool shutting_down = false;
  bool shut_down = false;
};

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<Impl>(options)) {
  const std::size_t n = options.worker_threads == 0 ? default_worker_count() : options.worker_threads;
  impl_->workers.reserve(n);
  impl_->worker_total = n;
  for (std::size_t i = 0; i < n; ++i) {
    try {
      impl_->workers.emplace_back([this] {
        tl_worker_runtime = this;
        try {
          impl_->io.run();
        } catch (const std::exception& e) {
          fatal_error(std::string("runtime worker ended with an exception: ") + e.what());
        }
        tl_worker_runtime = nullptr;
        {
          std::lock_guard lock(impl_->mu);
          --impl_->running_workers;
        }
        impl_->tasks_changed.notify_all();
      });
      std::lock_guard lock(impl_->mu);
      ++impl_->running_workers;
    } catch (const std::system_error& e) {
      fatal_error(std::string("failed to start a runtime worker thread: ") + e.what());
    }
  }
}

Runtime::~Runtime() { shutdown(); }

Executor Runtime::executor() { return impl_->io.get_executor(); }

Executor Runtime::make_strand() { return boost::asio::make_strand(impl_->io); }

bool Runtime::submit_blocking(BlockingJob job) { return impl_->blocking.submit(std::move(job)); }

bool Runtime::register_task(const std::shared_ptr<detail::TaskControl>& task) {
  std::lock_guard lock(impl_->mu);
  if (impl_->shutting_down) return false;
  task->set_id(impl_->next_id++);
  impl_->tasks.emplace(task->id(), task);
  return true;
}

void Runtime::unregister_task(std::uint64_t id) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->tasks.erase(id);
  }
  impl_->tasks_changed.notify_all();
}

void Runtime::shutdown() {
  if (tl_worker_runtime != nullptr) fatal_error("Runtime::shutdown called on a runtime worker thread");
  if (BlockingPool::on_blocking_thread()) fatal_error("Runtime::shutdown called on a blocking thread");
  std::vector<std::shared_ptr<detail::TaskControl>> live;
  {
    std::unique_lock lock(impl_->mu);
    if (impl_->shutting_down) {
      impl_->tasks_changed.wait(lock, [this] { return impl_->shut_down; });
      return;
    }
    impl_->shutting_down = true;
    for (const auto& [id, task] : impl_->tasks) live.push_back(task);
  }
  for (const auto& task : live) task->request_cancel();
  live.clear();
  // Without the work guard the workers return once nothing is left to run,
  // the handlers that tidy up after finished tasks included; a task that
  // ignores its cancellation keeps them busy until the grace period ends.
  const auto deadline = std::chrono::steady_clock::now() + impl_->shutdown_grace;
  {
    std::unique_lock lock(impl_->mu);
    impl_->tasks_changed.wait_until(lock, deadline, [this] { return impl_->tasks.empty(); });
  }
  impl_->work.reset();
  {
    std::unique_lock lock(impl_->mu);
    impl_->tasks_changed.wait_until(lock, deadline, [this] { return impl_->running_workers == 0; });
  }
  impl_->io.stop();
  for (auto& t : impl_->workers) t.join();
  impl_->workers.clear();

  std::unordered_map<std::uint64_t, std::shared_ptr<detail::TaskControl>> left;
  {
    std::lock_guard lock(impl_->mu);
    left.swap(impl_->tasks);
  }
  for (const auto& [id, task] : left) task->abandon();
  left.clear();

  impl_->blocking.shutdown();
  {
    std::lock_guard lock(impl_->mu);
    impl_->shut_down = true;
  }
  impl_->tasks_changed.notify_all();
}

bool Runtime::is_shut_down() const {
  std::lock_guard lock(impl_->mu);
  return impl_->shut_down;
}

std::size_t Runtime::worker_count() const {
  std::lock_guard lock(impl_->mu);
  return impl_->shut_down ? 0 : impl_->worker_total;
}

std::size_t Runtime::live_tasks() const {
  std::lock_guard lock(impl_->mu);
  return impl_->tasks.size();
}

std::size_t Runtime::blocking_thread_count() const { return impl_->blocking.thread_count(); }

Runtime& Runtime::current() { return tl_worker_runtime != nullptr ? *tl_worker_runtime : runtime(); }

bool Runtime::on_worker_thread() { return tl_worker_runtime != nullptr; }

Runtime& runtime() {
  // Never destroyed: tasks and threads that are still running while the
  // process exits must not find it gone.
  static Runtime* const instance = new Runtime();
  return *instance;
}

}  // namespace cv::rt
