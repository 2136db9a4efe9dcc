#include "runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/time.h"
#include "runtime/watch.h"

namespace cv::rt {
namespace {

using namespace std::chrono_literals;

// Long enough that a test only finishes in time when the wait is cut short.
constexpr auto kForever = 60s;
// Upper bound for things that should happen "at once".
constexpr auto kPrompt = 5s;

Task<int> add(int a, int b) { co_return a + b; }

Task<int> sleep_then(std::chrono::milliseconds d, int v) {
  co_await sleep_for(d);
  co_return v;
}

// A latch-like gate with a time limit, so that a broken runtime fails the
// test instead of hanging it.
class Gate {
 public:
  explicit Gate(int count) : count_(count) {}
  bool arrive_and_wait() {
    std::unique_lock lock(mu_);
    if (--count_ <= 0) cv_.notify_all();
    return cv_.wait_for(lock, kPrompt, [this] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
};

TEST(Runtime, SpawnedTasksGiveTheirValues) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn(add(2, 3));
  auto r = h.wait();
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(5, *r);
  EXPECT_TRUE(h.is_finished());
  EXPECT_EQ(kResultTaken, h.wait().message());

  std::atomic<bool> ran{false};
  auto v = rt.spawn([&ran]() -> Task<void> {
    ran = true;
    co_return;
  });
  EXPECT_TRUE(v.wait().ok());
  EXPECT_TRUE(ran);
}

TEST(Runtime, CallableCapturesLiveAsLongAsTheTask) {
  Runtime rt({.worker_threads = 2});
  auto text = std::make_unique<std::string>("kept");
  auto h = rt.spawn([owned = std::move(text)]() -> Task<std::string> {
    co_await sleep_for(5ms);
    co_return *owned + " alive";
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ("kept alive", *r);
}

TEST(Runtime, CancelEndsASleepingTaskPromptly) {
  Runtime rt({.worker_threads = 2});
  std::atomic<bool> after_sleep{false};
  auto h = rt.spawn([&after_sleep]() -> Task<int> {
    co_await sleep_for(kForever);
    after_sleep = true;
    co_return 1;
  });
  std::this_thread::sleep_for(10ms);
  const auto start = std::chrono::steady_clock::now();
  h.cancel();
  auto r = h.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(kTaskCancelled, r.message());
  EXPECT_FALSE(after_sleep);
  h.cancel();  // no effect on a finished task
}

TEST(Runtime, CancelBeforeTheFirstAwaitStopsThere) {
  Runtime rt({.worker_threads = 1});
  // Keep the only worker busy so that the second task cannot start before
  // it is cancelled.
  Gate hold(2);
  auto blocker = rt.spawn([&hold]() -> Task<void> {
    hold.arrive_and_wait();
    co_return;
  });
  auto h = rt.spawn(sleep_then(kForever, 1));
  h.cancel();
  ASSERT_TRUE(hold.arrive_and_wait());
  EXPECT_EQ(kTaskCancelled, h.wait().message());
  EXPECT_TRUE(blocker.wait().ok());
}

TEST(Runtime, JoinFromAnotherTask) {
  Runtime rt({.worker_threads = 2});
  auto inner = rt.spawn(sleep_then(20ms, 7));
  auto outer = rt.spawn([inner = std::move(inner)]() mutable -> Task<int> {
    auto r = co_await inner.join();
    co_return r.ok() ? *r * 2 : -1;
  });
  auto r = outer.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(14, *r);
}

TEST(Runtime, CancellingTheJoinerLeavesTheJoinedTaskRunning) {
  Runtime rt({.worker_threads = 2});
  WatchSender<int> go(0);
  auto inner = std::make_shared<JoinHandle<int>>(rt.spawn([rx = go.subscribe()]() mutable -> Task<int> {
    co_await rx.changed();
    co_return rx.borrow();
  }));
  auto joiner = rt.spawn([inner]() -> Task<int> {
    auto r = co_await inner->join();
    co_return r.ok() ? *r : -1;
  });
  std::this_thread::sleep_for(10ms);
  joiner.cancel();
  EXPECT_EQ(kTaskCancelled, joiner.wait().message());
  EXPECT_FALSE(inner->is_finished());
  go.send(3);
  auto r = inner->wait();
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(3, *r);
}

TEST(Runtime, SpawnBlockingRunsOnTheBlockingPoolInParallel) {
  Runtime rt({.worker_threads = 2});
  constexpr int kJobs = 8;  // more than the workers: only the blocking pool can hold them all at once
  auto gate = std::make_shared<Gate>(kJobs);
  std::vector<JoinHandle<bool>> handles;
  for (int i = 0; i < kJobs; ++i) {
    handles.push_back(rt.spawn([gate]() -> Task<bool> {
      const bool worker_before = Runtime::on_worker_thread();
      auto meet = [gate] {
        return BlockingPool::on_blocking_thread() && !Runtime::on_worker_thread() && gate->arrive_and_wait();
      };
      bool all_met = co_await spawn_blocking(std::move(meet));
      co_return worker_before&& all_met&& Runtime::on_worker_thread();
    }));
  }
  for (auto& h : handles) {
    auto r = h.wait();
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(*r);
  }
  EXPECT_GE(rt.blocking_thread_count(), static_cast<std::size_t>(kJobs));
}

TEST(Runtime, SpawnBlockingWithoutValueAndWithMoveOnlyResult) {
  Runtime rt({.worker_threads = 2});
  std::atomic<int> calls{0};
  auto h = rt.spawn([&calls]() -> Task<int> {
    co_await spawn_blocking([&calls] { ++calls; });
    auto p = co_await spawn_blocking([] { return std::make_unique<int>(41); });
    co_return *p + calls.load();
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(42, *r);
}

TEST(Runtime, CancellingATaskThatWaitsOnBlockingWorkDoesNotWaitForIt) {
  Runtime rt({.worker_threads = 2});
  auto release = std::make_shared<Gate>(2);
  auto job_done = std::make_shared<std::atomic<bool>>(false);
  auto h = rt.spawn([release, job_done]() -> Task<void> {
    auto job = [release, job_done] {
      release->arrive_and_wait();
      *job_done = true;
    };
    co_await spawn_blocking(std::move(job));
  });
  std::this_thread::sleep_for(10ms);
  h.cancel();
  EXPECT_EQ(kTaskCancelled, h.wait().message());
  EXPECT_FALSE(*job_done);
  EXPECT_TRUE(release->arrive_and_wait());
}

TEST(Runtime, ShutdownCancelsTasksAndJoinsThreads) {
  auto rt = std::make_unique<Runtime>(RuntimeOptions{.worker_threads = 3});
  std::vector<JoinHandle<int>> sleepers;
  for (int i = 0; i < 5; ++i) sleepers.push_back(rt->spawn(sleep_then(kForever, i)));
  auto blocking_started = std::make_shared<Gate>(2);
  auto blocking_done = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(rt->submit_blocking(BlockingJob([blocking_started, blocking_done] {
    blocking_started->arrive_and_wait();
    std::this_thread::sleep_for(20ms);
    *blocking_done = true;
  })));
  ASSERT_TRUE(blocking_started->arrive_and_wait());
  EXPECT_EQ(5u, rt->live_tasks());

  const auto start = std::chrono::steady_clock::now();
  rt->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
  EXPECT_TRUE(rt->is_shut_down());
  EXPECT_EQ(0u, rt->live_tasks());
  EXPECT_TRUE(*blocking_done);  // running blocking jobs are waited for
  for (auto& h : sleepers) EXPECT_EQ(kTaskCancelled, h.wait().message());

  auto late = rt->spawn(add(1, 1));
  EXPECT_EQ(kRuntimeShutDown, late.wait().message());
  EXPECT_FALSE(rt->submit_blocking(BlockingJob([] {})));
  rt->shutdown();  // idempotent
  rt.reset();
}

TEST(Runtime, TaskThatIgnoresCancellationIsAbandonedAtShutdown) {
  Runtime rt({.worker_threads = 1, .shutdown_grace = 50ms});
  std::atomic<bool> started{false};
  // Blocks its worker past the grace period; the runtime must still stop.
  auto stubborn = rt.spawn([&started]() -> Task<void> {
    started = true;
    std::this_thread::sleep_for(150ms);
    co_return;
  });
  auto waiting = rt.spawn(sleep_then(kForever, 0));
  while (!started) std::this_thread::sleep_for(1ms);
  rt.shutdown();
  EXPECT_TRUE(stubborn.wait().ok());  // it did reach its end, late
  auto r = waiting.wait();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.message() == kRuntimeShutDown || r.message() == kTaskCancelled) << r.message();
}

TEST(Runtime, ProcessWideRuntimeAndBlockOn) {
  auto r = block_on(add(20, 22));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(42, *r);
  EXPECT_EQ(&runtime(), &Runtime::current());
  EXPECT_GE(runtime().worker_count(), 2u);
  auto h = spawn([]() -> Task<bool> { co_return &Runtime::current() == &runtime(); });
  EXPECT_TRUE(*h.wait());
}

TEST(RuntimeDeathTest, ExceptionEscapingATaskIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt({.worker_threads = 1});
        auto h = rt.spawn([]() -> Task<int> {
          throw std::runtime_error("broken expectation");
          co_return 0;
        });
        (void)h.wait();
      },
      "task ended with an exception: broken expectation");
}

TEST(RuntimeDeathTest, BlockingWaitOnAWorkerIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt({.worker_threads = 2});
        auto h = rt.spawn([&rt]() -> Task<void> {
          auto inner = rt.spawn(add(1, 2));
          (void)inner.wait();
          co_return;
        });
        (void)h.wait();
      },
      "JoinHandle::wait called on a runtime worker thread");
}

}  // namespace
}  // namespace cv::rt
