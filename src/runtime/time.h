// Timers for tasks: one-shot sleeps, periodic intervals, deadlines and alarms.
// The first three are awaited from a task and honour cancellation
// (runtime/task.h); an alarm raises a Wakeup (runtime/wakeup.h).
#pragma once

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace cv::rt {

using SteadyClock = std::chrono::steady_clock;

// Completes after `d` (at once for d <= 0).
Task<void> sleep_for(SteadyClock::duration d);
Task<void> sleep_until(SteadyClock::time_point t);

// A periodic timer. The first tick() completes at once; each later one at
// the previous due time plus the period. A caller that fell behind gets the
// missed ticks at once, one per call, so the count of ticks keeps pace with
// the clock. Used by one task at a time.
class Interval {
 public:
  // `period` must be positive.
  Interval(Executor ex, SteadyClock::duration period);

  Task<void> tick();
  // When the next tick() completes (now, before the first one).
  SteadyClock::time_point next_due() const { return next_ ? *next_ : SteadyClock::now(); }
  // True when the next tick() would complete at once.
  bool is_due() const { return SteadyClock::now() >= next_due(); }
  SteadyClock::duration period() const { return period_; }

 private:
  boost::asio::steady_timer timer_;
  SteadyClock::duration period_;
  std::optional<SteadyClock::time_point> next_;
};

// A one-shot timer that raises a Wakeup instead of being awaited, so that a
// task waiting on that wake-up for several sources needs no race of waits.
// Used from one strand; destroying it or setting a new time drops the
// pending raise.
class Alarm {
 public:
  Alarm(Executor ex, std::shared_ptr<Wakeup> wake);

  // Raises the wake-up at `t` (soon, when `t` has passed).
  void set(SteadyClock::time_point t);
  void cancel() { timer_.cancel(); }

 private:
  boost::asio::steady_timer timer_;
  std::shared_ptr<Wakeup> wake_;
};

// Runs `task` with a deadline: its value, or nothing when `d` passed first
// (the task is then cancelled and its frame unwound before this returns).
// Code that races awaitables with `||` itself gets
// boost::asio::multiple_exceptions when both sides are cancelled; spawn()
// counts that as cancellation too.
template <typename T>
Task<std::optional<T>> with_timeout(SteadyClock::duration d, Task<T> task) {
  using namespace boost::asio::experimental::awaitable_operators;
  // The wrapper gives a default-constructible value, as the race needs.
  auto wrapped = [](Task<T> t) -> Task<std::optional<T>> { co_return co_await std::move(t); }(std::move(task));
  std::variant<std::optional<T>, std::monostate> r;
  try {
    r = co_await (std::move(wrapped) || sleep_for(d));
  } catch (const boost::asio::multiple_exceptions& e) {
    // Both sides ended by cancellation: pass on the first.
    std::rethrow_exception(e.first_exception());
  }
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

// The same for a task without a value: true when it finished in time.
Task<bool> with_timeout(SteadyClock::duration d, Task<void> task);

}  // namespace cv::rt
