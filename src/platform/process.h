// Child processes: always an argument vector, never a shell.
//
// ProcessRunner is the seam; system_process_runner() starts real children
// (posix_spawn with pipes), FakeProcessRunner records calls and answers from
// a script for tests.
#pragma once

#include <chrono>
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
  // Bytes written to the child's standard input, which is then closed.
  std::string stdin_data;
};

struct ProcessOutput {
  // The exit code, or 128 + signal number when a signal ended the child.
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
  // arguments and waits for it. An error only when the child could not be
  // started; its text is os_error_text() of the cause.
  virtual Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) = 0;
};

// The real runner; thread-safe.
ProcessRunner& system_process_runner();

// Test double: every call is recorded; replies come from a handler, or a
// start error "No such file or directory (os error 2)" when none is set.
class FakeProcessRunner : public ProcessRunner {
 public:
  using Handler = std::function<Result<ProcessOutput>(const std::vector<std::string>& argv)>;

  void set_handler(Handler handler);
  std::vector<std::vector<std::string>> calls() const;

  Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) override;

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<std::vector<std::string>> calls_;
};

}  // namespace cv::platform
