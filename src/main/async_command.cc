#include "main/async_command.h"

#include <atomic>
#include <memory>

namespace cv::shell {
namespace {

// The call as the task holds it: the framework's Invoke is the main thread's
// and ends with the entry step.
struct PendingCall {
  fw::AppHandle app;
  fw::Invoke call;
};

rt::Task<void> run_blocking(std::shared_ptr<PendingCall> pending, PrepareWork prepare) {
  const auto& call = pending->call;
  auto work = prepare(pending->app, call, call_args(call));
  if (!work) {
    call.responder.reject(work.message());
    co_return;
  }
  const auto number = next_job_number();
  try {
    // Named, not a temporary: see runtime/task.h on g++ 12.
    auto job = std::move(*work);
    auto reply = co_await rt::spawn_blocking(std::move(job));
    if (reply) {
      call.responder.resolve(std::move(*reply));
    } else {
      call.responder.reject(reply.message());
    }
  } catch (const boost::system::system_error& e) {
    if (!rt::is_cancellation(e)) throw;
    call.responder.reject(cancelled_text(number));
  }
}

rt::Task<void> run_body(std::shared_ptr<PendingCall> pending, TaskBody body) {
  const auto number = next_job_number();
  try {
    auto reply = co_await body(pending->app, pending->call);
    answer(pending->call.responder, reply);
  } catch (const boost::system::system_error& e) {
    if (!rt::is_cancellation(e)) throw;
    pending->call.responder.reject(cancelled_text(number));
  }
}

}  // namespace

std::uint64_t next_job_number() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::string cancelled_text(std::uint64_t job_number) { return "task " + std::to_string(job_number) + " was cancelled"; }

CommandEntry blocking_command(PrepareWork prepare, rt::Runtime* runtime) {
  return [prepare = std::move(prepare), runtime](const fw::AppHandle& app, fw::Invoke& call) {
    auto pending = std::make_shared<PendingCall>(PendingCall{app, std::move(call)});
    // Nothing waits for the task: the handle is dropped and the answer
    // travels through the responder the task holds.
    auto& where = runtime != nullptr ? *runtime : rt::runtime();
    (void)where.spawn(run_blocking(std::move(pending), prepare));
  };
}

CommandEntry task_command(TaskBody body, rt::Runtime* runtime) {
  return [body = std::move(body), runtime](const fw::AppHandle& app, fw::Invoke& call) {
    auto pending = std::make_shared<PendingCall>(PendingCall{app, std::move(call)});
    auto& where = runtime != nullptr ? *runtime : rt::runtime();
    (void)where.spawn(run_body(std::move(pending), body));
  };
}

}  // namespace cv::shell
