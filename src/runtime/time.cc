#include "runtime/time.h"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/fatal.h"

namespace cv::rt {

Task<void> sleep_for(SteadyClock::duration d) { co_await sleep_until(SteadyClock::now() + d); }

Task<void> sleep_until(SteadyClock::time_point t) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, t);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

Interval::Interval(Executor ex, SteadyClock::duration period) : timer_(std::move(ex)), period_(period) {
  if (period_ <= SteadyClock::duration::zero()) fatal_error("Interval needs a positive period");
}

Task<void> Interval::tick() {
  if (!next_) {
    next_ = SteadyClock::now() + period_;
    co_return;
  }
  timer_.expires_at(*next_);
  co_await timer_.async_wait(boost::asio::use_awaitable);
  *next_ += period_;
}

Alarm::Alarm(Executor ex, std::shared_ptr<Wakeup> wake) : timer_(std::move(ex)), wake_(std::move(wake)) {}

void Alarm::set(SteadyClock::time_point t) {
  timer_.expires_at(t);
  // The handler holds the wake-up, not the alarm: it may run after the
  // alarm is gone, with operation_aborted.
  timer_.async_wait([wake = wake_](const boost::system::error_code& ec) {
    if (!ec) wake->notify();
  });
}

Task<bool> with_timeout(SteadyClock::duration d, Task<void> task) {
  using namespace boost::asio::experimental::awaitable_operators;
  std::variant<std::monostate, std::monostate> r;
  try {
    r = co_await (std::move(task) || sleep_for(d));
  } catch (const boost::asio::multiple_exceptions& e) {
    std::rethrow_exception(e.first_exception());
  }
  co_return r.index() == 0;
}

}  // namespace cv::rt
