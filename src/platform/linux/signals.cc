#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "common/error_text.h"

namespace cv::platform {
namespace {

// Written by the handler, read by the watcher: the only thing a signal
// handler may safely do here is write(2).
int g_wake_fd = -1;

void on_signal_handler(int signo) {
  int saved = errno;
  auto byte = static_cast<char>(signo);
  [[maybe_unused]] auto n = ::write(g_wake_fd, &byte, 1);
  errno = saved;
}

}  // namespace

Status on_termination_signal(std::function<void()> on_signal) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error(last_os_error_text());
  g_wake_fd = fds[1];
  try {
    // Lives until the process ends, blocked in read().
    std::thread([read_fd = fds[0], on_signal = std::move(on_signal)] {
      char byte;
      for (;;) {
        auto n = ::read(read_fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        on_signal();
      }
    }).detach();
  } catch (const std::system_error& e) {
    return Error(e.what());
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &sa, nullptr) != 0 || ::sigaction(SIGTERM, &sa, nullptr) != 0) {
    return Error(last_os_error_text());
  }
  return {};
}

}  // namespace cv::platform
