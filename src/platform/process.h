// Child processes: always an argument vector, never a shell.
//
// ProcessRunner is the seam; system_process_runner() starts real children
// (posix_spawn with pipes), FakeProcessRunner records calls and answers from
// a script for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace cv::platform {

struct ProcessOptions {
  // Capture stdout and stderr as text (invalid UTF-8 replaced); when false
  // both go to /dev/null and only the exit status is reported.
  bool capture = true;
  // Ends the child (SIGKILL to its process group) when it runs longer.
  std::optional<std::chrono::milliseconds> timeout;
  // Bytes written to the child's standard input, which is then closed. When
  // empty the child reads from /dev/null.
  std::string stdin_data;
};

// Each captured stream keeps at most this much; the rest is read and dropped
// so that a chatty child never blocks on a full pipe.
inline constexpr std::size_t kMaxCapturedBytes = 16 * 1024 * 1024;

// After the child has exited, its output pipes are read for at most this
// long: a grandchild that inherited them (a daemon it started) must not keep
// the caller waiting. What arrives later is lost.
inline constexpr std::chrono::milliseconds kPipeDrainAfterExit{250};

struct ProcessOutput {
  // The exit code, or 128 + signal number when a signal ended the child
  // (a timed-out child reports 137, SIGKILL).
  std::uint32_t exit_code = 0;
  bool timed_out = false;
  std::string out;
  std::string err;

  bool success() const { return exit_code == 0 && !timed_out; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (looked up on PATH when it has no slash) with the given
  // arguments and waits for it. The child gets its own process group, no
  // inherited descriptors beyond 0-2, and default signal dispositions. An
  // error only when the child could not be started (or not waited for); its
  // text is os_error_text() of the cause, e.g. "No such file or directory
  // (os error 2)". Blocks: call from the blocking pool, never from an async
  // worker.
  virtual Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) = 0;
};

// The real runner; thread-safe.
ProcessRunner& system_process_runner();

// Test double: every call is recorded; replies come from a handler, or a
// start error "No such file or directory (os error 2)" when none is set.
// Thread-safe; the handler runs without the fake's lock held.
class FakeProcessRunner : public ProcessRunner {
 public:
  using Handler = std::function<Result<ProcessOutput>(const std::vector<std::string>& argv)>;

  void set_handler(Handler handler);
  std::vector<std::vector<std::string>> calls() const;
  // The options of each call, in the order of calls().
  std::vector<ProcessOptions> call_options() const;

  Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) override;

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<std::vector<std::string>> calls_;
  std::vector<ProcessOptions> options_;
};

}  // namespace cv::platform
