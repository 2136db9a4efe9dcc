// A bounded multi-producer, multi-consumer queue for tasks.
//
// send() waits while the queue holds `capacity` values; receive() waits
// while it is empty. close() ends the queue at once: queued values are
// discarded, waiting and later sends give false, waiting and later receives
// give nothing. Values come out in the order they went in. Thread-safe;
// usually shared through a std::shared_ptr between the producing tasks and
// the one consumer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace cv::rt {

template <typename T>
class BoundedQueue {
 public:
  // `capacity` > 0 (0 is taken as 1).
  explicit BoundedQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits for room, then queues `value`; false when the queue is or gets
  // closed (the value is dropped). Honours cancellation.
  Task<bool> send(T value) {
    std::shared_ptr<Wakeup> wake;
    while (true) {
      bool queued = false;
      std::shared_ptr<Wakeup> receiver;
      std::shared_ptr<Wakeup> watcher;
      {
        std::lock_guard lock(mu_);
        if (closed_) co_return false;
        if (items_.size() < capacity_) {
          items_.push_back(std::move(value));
          queued = true;
          receiver = take_first(receivers_);
          watcher = watcher_;
          if (wake) std::erase(senders_, wake);
        } else {
          if (!wake) wake = std::make_shared<Wakeup>();
          enlist(senders_, wake);
        }
      }
      if (queued) {
        announce(receiver, watcher);
        co_return true;
      }
      co_await wait_on(wake, senders_);
    }
  }

  // Queues `value` when there is room at once; false when full or closed
  // (the value is then dropped).
  bool try_send(T value) {
    std::shared_ptr<Wakeup> receiver;
    std::shared_ptr<Wakeup> watcher;
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
      receiver = take_first(receivers_);
      watcher = watcher_;
    }
    announce(receiver, watcher);
    return true;
  }

  // The next value; nothing once the queue is closed. Honours cancellation.
  Task<std::optional<T>> receive() {
    std::shared_ptr<Wakeup> wake;
    while (true) {
      std::optional<T> out;
      std::shared_ptr<Wakeup> sender;
      {
        std::lock_guard lock(mu_);
        if (closed_) co_return std::nullopt;
        if (!items_.empty()) {
          out.emplace(std::move(items_.front()));
          items_.pop_front();
          sender = take_first(senders_);
          if (wake) std::erase(receivers_, wake);
        } else {
          if (!wake) wake = std::make_shared<Wakeup>();
          enlist(receivers_, wake);
        }
      }
      if (out) {
        if (sender) sender->notify();
        co_return out;
      }
      co_await wait_on(wake, receivers_);
    }
  }

  // Waits until a value is queued, without taking it: true then, false once
  // the queue is closed. Unlike receive(), losing a race against another
  // wait (the `||` operator) loses no value; the one consumer then takes it
  // with try_receive(). Honours cancellation.
  Task<bool> wait_ready() {
    std::shared_ptr<Wakeup> wake;
    while (true) {
      {
        std::lock_guard lock(mu_);
        if (closed_) co_return false;
        if (!items_.empty()) {
          if (wake) std::erase(receivers_, wake);
          co_return true;
        }
        if (!wake) wake = std::make_shared<Wakeup>();
        enlist(receivers_, wake);
      }
      co_await wait_on(wake, receivers_);
    }
  }

  // The next value when one is queued.
  std::optional<T> try_receive() {
    std::optional<T> out;
    std::shared_ptr<Wakeup> sender;
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.empty()) return std::nullopt;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
      sender = take_first(senders_);
    }
    if (sender) sender->notify();
    return out;
  }

  // The consumer's own wake-up, raised after every value queued and when
  // the queue closes, for a consumer that serves several sources with one
  // wait; it takes the values with try_receive(). Replaces an earlier one;
  // nullptr removes it.
  void set_watcher(std::shared_ptr<Wakeup> watcher) {
    std::lock_guard lock(mu_);
    watcher_ = std::move(watcher);
  }

  // Any thread; idempotent.
  void close() {
    std::deque<T> dropped;
    std::vector<std::shared_ptr<Wakeup>> waiters;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      dropped.swap(items_);
      waiters.insert(waiters.end(), senders_.begin(), senders_.end());
      waiters.insert(waiters.end(), receivers_.begin(), receivers_.end());
      if (watcher_) waiters.push_back(watcher_);
      senders_.clear();
      receivers_.clear();
    }
    for (const auto& w : waiters) w->notify();
  }

  bool is_closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  std::size_t capacity() const { return capacity_; }

 private:
  using Waiters = std::deque<std::shared_ptr<Wakeup>>;

  static std::shared_ptr<Wakeup> take_first(Waiters& waiters) {
    if (waiters.empty()) return nullptr;
    auto w = std::move(waiters.front());
    waiters.pop_front();
    return w;
  }

  static void announce(const std::shared_ptr<Wakeup>& receiver, const std::shared_ptr<Wakeup>& watcher) {
    if (receiver) receiver->notify();
    if (watcher) watcher->notify();
  }

  static void enlist(Waiters& waiters, const std::shared_ptr<Wakeup>& w) {
    if (std::find(waiters.begin(), waiters.end(), w) == waiters.end()) waiters.push_back(w);
  }

  // Waits for a wake-up; when cancelled, leaves the list and hands a wake-up
  // it may have been given on to the next waiter of the same kind, so that
  // no free slot or value is left unannounced.
  Task<void> wait_on(const std::shared_ptr<Wakeup>& wake, Waiters& waiters) {
    bool cancelled = false;
    try {
      co_await wake->wait();
    } catch (const boost::system::system_error& e) {
      if (!is_cancellation(e)) throw;
      cancelled = true;
    }
    if (!cancelled) co_return;
    std::shared_ptr<Wakeup> next;
    {
      std::lock_guard lock(mu_);
      std::erase(waiters, wake);
      const bool has_work = (&waiters == &senders_) ? items_.size() < capacity_ : !items_.empty();
      if (has_work && !closed_) next = take_first(waiters);
    }
    if (next) next->notify();
    throw_cancelled();
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::deque<T> items_;
  bool closed_ = false;
  Waiters senders_;
  Waiters receivers_;
  std::shared_ptr<Wakeup> watcher_;
};

}  // namespace cv::rt
