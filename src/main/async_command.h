// Asynchronous commands: their entry step (on the main thread) starts a task
// on the shared runtime and returns at once; the task reads the arguments,
// does the work and answers through the call's responder, exactly once.
//
// A command with a blocking job hands its work to the runtime's blocking
// pool, so slow probes and child processes hold neither the main thread nor
// a worker. A job that is cancelled (the pool is shutting down) rejects the
// call with "task {n} was cancelled".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "main/ipc.h"
#include "runtime/runtime.h"

namespace cv::shell {

// The work of one call, owning its arguments. Runs on the blocking pool; its
// value is the reply's compact JSON text, its error the rejection text.
using BlockingWork = std::function<Result<std::string>()>;

// Reads the call's arguments (on a worker thread) and builds its work, or
// gives the argument's rejection text.
using PrepareWork =
    std::function<Result<BlockingWork>(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args)>;

// `runtime`: where the task runs; nullptr for the process-wide runtime.
CommandEntry blocking_command(PrepareWork prepare, rt::Runtime* runtime = nullptr);

// A command whose own body runs as the task, on a worker thread; it may
// await (its blocking steps go through rt::spawn_blocking). The value is
// written as compact JSON; an error rejects with its text.
using TaskBody = std::function<rt::Task<Result<Json>>(fw::AppHandle app, fw::Invoke call)>;

CommandEntry task_command(TaskBody body, rt::Runtime* runtime = nullptr);

// The number that tells this process's jobs apart in the cancellation text.
std::uint64_t next_job_number();

// "task {n} was cancelled".
std::string cancelled_text(std::uint64_t job_number);

}  // namespace cv::shell
