#include "runtime/wakeup.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace cv::rt {

void Wakeup::notify() {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(mu_);
    pending_ = true;
    channel = channel_;
  }
  // A full channel already holds a wake-up; one is enough.
  if (channel) channel->try_send(boost::system::error_code());
}

Task<void> Wakeup::wait() {
  Executor ex = co_await boost::asio::this_coro::executor;
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(mu_);
    if (pending_) {
      pending_ = false;
      co_return;
    }
    if (!channel_) channel_ = std::make_shared<Channel>(ex, 1);
    channel = channel_;
  }
  auto [ec] = co_await channel->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (ec) {
    // A receive cancelled on a buffered channel leaves it refusing sends
    // (Boost 1.81), so the next wait starts on a fresh one. A notify() that
    // lands meanwhile is kept in pending_.
    std::lock_guard lock(mu_);
    if (channel_ == channel) channel_.reset();
    throw_cancelled();
  }
  std::lock_guard lock(mu_);
  pending_ = false;
}

}  // namespace cv::rt
