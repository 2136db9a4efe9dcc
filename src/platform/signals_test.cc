#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cv::platform {
namespace {

constexpr std::chrono::seconds kWait{5};

// One test: the watcher is installed once per process.
TEST(TerminationSignal, SigintAndSigtermReachTheCallbackInsteadOfEndingTheProcess) {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  ASSERT_TRUE(on_termination_signal([&] {
                std::lock_guard lock(mu);
                ++calls;
                cv.notify_all();
              }).ok());
  for (int signo : {SIGINT, SIGTERM}) {
    std::unique_lock lock(mu);
    const int before = calls;
    lock.unlock();
    ASSERT_EQ(raise(signo), 0);
    lock.lock();
    EXPECT_TRUE(cv.wait_for(lock, kWait, [&] { return calls == before + 1; })) << "signal " << signo;
  }
}

}  // namespace
}  // namespace cv::platform
