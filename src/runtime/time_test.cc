#include "runtime/time.h"

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace cv::rt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kForever = 60s;
constexpr auto kPrompt = 5s;

Task<int> sleep_then(std::chrono::milliseconds d, int v) {
  co_await sleep_for(d);
  co_return v;
}

TEST(Timers, SleepLastsAtLeastItsDuration) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn([]() -> Task<Clock::duration> {
    const auto start = Clock::now();
    co_await sleep_for(30ms);
    co_await sleep_for(-5ms);  // at once
    co_await sleep_until(Clock::now() - 1s);
    co_return Clock::now() - start;
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_GE(*r, 30ms);
  EXPECT_LT(*r, kPrompt);
}

TEST(Timers, IntervalFirstTickAtOnceThenEveryPeriod) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn([]() -> Task<std::vector<Clock::duration>> {
    Interval every(co_await boost::asio::this_coro::executor, 50ms);
    const auto start = Clock::now();
    std::vector<Clock::duration> at;
    for (int i = 0; i < 4; ++i) {
      co_await every.tick();
      at.push_back(Clock::now() - start);
    }
    co_return at;
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  const auto& at = *r;
  EXPECT_LT(at[0], 50ms);  // the first tick is due at once
  for (int i = 1; i < 4; ++i) EXPECT_GE(at[i], i * 50ms) << i;
  EXPECT_LT(at[3], kPrompt);
}

TEST(Timers, IntervalCatchesUpOnMissedTicks) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn([]() -> Task<Clock::duration> {
    Interval every(co_await boost::asio::this_coro::executor, 50ms);
    co_await every.tick();
    co_await sleep_for(230ms);  // four ticks fall due meanwhile
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) co_await every.tick();
    co_return Clock::now() - start;
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  // Waiting out each tick would take 200 ms; catching up takes next to
  // nothing, so half of that tells the two apart even on a loaded machine.
  EXPECT_LT(*r, 100ms);
}

TEST(Timers, DeadlineGivesTheValueOrNothing) {
  Runtime rt({.worker_threads = 2});
  auto fast = rt.spawn(with_timeout(kForever, sleep_then(1ms, 5)));
  auto slow = rt.spawn(with_timeout(20ms, sleep_then(kForever, 6)));
  auto in_time = fast.wait();
  ASSERT_TRUE(in_time.ok());
  EXPECT_EQ(std::optional<int>(5), *in_time);
  const auto start = Clock::now();
  auto late = slow.wait();
  ASSERT_TRUE(late.ok());
  EXPECT_FALSE(late->has_value());
  EXPECT_LT(Clock::now() - start, kPrompt);

  auto void_task = rt.spawn(with_timeout(20ms, sleep_for(kForever)));
  auto done = void_task.wait();
  ASSERT_TRUE(done.ok());
  EXPECT_FALSE(*done);
  auto void_fast = rt.spawn(with_timeout(kForever, sleep_for(1ms)));
  EXPECT_TRUE(*void_fast.wait());
}

TEST(Timers, AlarmRaisesAtItsLatestTimeAndNotWhenCancelled) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn([]() -> Task<std::vector<bool>> {
    auto wake = std::make_shared<Wakeup>();
    Alarm alarm(co_await boost::asio::this_coro::executor, wake);
    std::vector<bool> raised;
    const auto start = Clock::now();
    alarm.set(start + 40ms);
    co_await wake->wait();
    raised.push_back(Clock::now() - start >= 40ms);
    // A new time replaces the pending one, later or earlier.
    alarm.set(Clock::now() + 10ms);
    alarm.set(Clock::now() + kForever);
    raised.push_back(co_await with_timeout(200ms, wake->wait()));
    alarm.set(Clock::now() + 10ms);
    raised.push_back(co_await with_timeout(kPrompt, wake->wait()));
    alarm.set(Clock::now() + 10ms);
    alarm.cancel();
    raised.push_back(co_await with_timeout(200ms, wake->wait()));
    // Gone before its time: the pending handler finds the wake-up, not the alarm.
    Alarm dropped(co_await boost::asio::this_coro::executor, wake);
    dropped.set(Clock::now() + 10ms);
    co_return raised;
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (std::vector<bool>{true, false, true, false}))
      << "at its time, not at a replaced one, at the new one, not once cancelled";
}

TEST(Timers, CancelledTaskUnwindsOutOfADeadlineRace) {
  Runtime rt({.worker_threads = 2});
  auto h = rt.spawn(with_timeout(kForever, sleep_then(kForever, 1)));
  std::this_thread::sleep_for(10ms);
  h.cancel();
  EXPECT_EQ(kTaskCancelled, h.wait().message());
}

}  // namespace
}  // namespace cv::rt
