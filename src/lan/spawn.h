// Plain operating-system threads for the LAN operations.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace cv::lan {

// Starts a thread; a thread that cannot be started ends the process at once
// ("failed to spawn thread: ..." on standard error), as every broken
// expectation does.
template <typename F>
std::thread spawn_thread(F&& body) {
  try {
    return std::thread(std::forward<F>(body));
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace cv::lan
