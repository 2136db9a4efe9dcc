// A wake-up flag that one coroutine at a time can wait on and any thread can
// raise. The waiter re-checks its own condition after every wake-up
// (wake-ups may be spurious); a raise between the waiter's check and its
// wait is never lost. The queues and the watch channel use it for their
// waiters; a task that serves several sources can have them all raise one
// (BoundedQueue::set_watcher, WatchReceiver::also_wake, Alarm) and wait on
// that alone.
#pragma once

#include <boost/asio/experimental/concurrent_channel.hpp>

#include <memory>
#include <mutex>

#include "runtime/task.h"

namespace cv::rt {

class Wakeup {
 public:
  // Any thread. Must not be called while holding a lock that the waiter
  // takes when it wakes.
  void notify();

  // Completes after the next notify() (or at once when one came since the
  // last wait). Throws the cancellation exception when cancelled.
  Task<void> wait();

 private:
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  std::mutex mu_;
  bool pending_ = false;
  // Made by the first wait, on the waiter's executor.
  std::shared_ptr<Channel> channel_;
};

}  // namespace cv::rt
