#include "runtime/blocking_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace cv::rt {
namespace {

using namespace std::chrono_literals;

constexpr auto kPrompt = 5s;

// Jobs that block until released, counting how many run at once.
struct HeldJobs {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
  int done = 0;
  bool release = false;

  BlockingJob job() {
    return BlockingJob([this] {
      std::unique_lock lock(mu);
      ++running;
      cv.notify_all();
      cv.wait(lock, [this] { return release; });
      ++done;
      cv.notify_all();
    });
  }
  bool wait_until(const std::function<bool()>& pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kPrompt, pred);
  }
  void open() {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  }
};

TEST(BlockingPool, GrowsOnDemandUpToItsLimitThenQueues) {
  BlockingPool pool(3);
  HeldJobs held;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit(held.job()));
  ASSERT_TRUE(held.wait_until([&] { return held.running == 3; }));
  EXPECT_EQ(3u, pool.thread_count());
  held.open();
  // The two queued jobs run on the threads the first three freed.
  ASSERT_TRUE(held.wait_until([&] { return held.done == 5; }));
  EXPECT_EQ(5, held.running);
  EXPECT_EQ(3u, pool.thread_count());
}

TEST(BlockingPool, ShutdownWaitsForRunningJobsAndDropsQueuedOnes) {
  BlockingPool pool(1);
  HeldJobs held;
  ASSERT_TRUE(pool.submit(held.job()));
  ASSERT_TRUE(held.wait_until([&] { return held.running == 1; }));
  auto dropped_ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(pool.submit(BlockingJob([dropped_ran] { *dropped_ran = true; })));

  std::thread opener([&] {
    std::this_thread::sleep_for(20ms);
    held.open();
  });
  pool.shutdown();  // returns only after the running job ended
  opener.join();
  EXPECT_EQ(1, held.done);
  EXPECT_FALSE(*dropped_ran);
  EXPECT_EQ(1, dropped_ran.use_count());  // the dropped job's captures are gone
  EXPECT_FALSE(pool.submit(BlockingJob([] {})));
  EXPECT_EQ(0u, pool.thread_count());
  pool.shutdown();  // idempotent
}

TEST(BlockingPool, TakesMoveOnlyJobs) {
  BlockingPool pool(2);
  auto value = std::make_unique<int>(3);
  std::mutex mu;
  std::condition_variable cv;
  int seen = 0;
  ASSERT_TRUE(pool.submit(BlockingJob([v = std::move(value), &mu, &cv, &seen] {
    std::lock_guard lock(mu);
    seen = *v;
    cv.notify_all();
  })));
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, kPrompt, [&] { return seen == 3; }));
}

}  // namespace
}  // namespace cv::rt
