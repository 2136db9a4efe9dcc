// A single-value watch channel: one sender holds the latest value; any
// number of receivers read it and wait for changes. Only the newest value
// is kept; a receiver that was slow sees the latest one, not every one.
//
//   WatchSender<std::uint64_t> generation(0);
//   WatchReceiver<std::uint64_t> rx = generation.subscribe();
//   generation.send(1);                       // any thread
//   while (co_await rx.changed()) use(rx.borrow());
//
// The sender and receivers are thread-safe against each other; one receiver
// object is used by one task at a time. changed() ends with false once the
// sender is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace cv::rt {

namespace detail {

template <typename T>
struct WatchShared {
  explicit WatchShared(T initial) : value(std::move(initial)) {}

  // Wakes every live receiver; called without `mu` held.
  void wake_all() {
    std::vector<std::shared_ptr<Wakeup>> live;
    {
      std::lock_guard lock(mu);
      std::erase_if(receivers, [](const std::weak_ptr<Wakeup>& w) { return w.expired(); });
      for (const auto& w : receivers) {
        if (auto p = w.lock()) live.push_back(std::move(p));
      }
    }
    for (const auto& w : live) w->notify();
  }

  std::mutex mu;
  T value;
  std::uint64_t version = 0;
  bool closed = false;
  std::vector<std::weak_ptr<Wakeup>> receivers;
};

}  // namespace detail

template <typename T>
class WatchReceiver {
 public:
  // A copy is an independent receiver that has seen what this one has.
  WatchReceiver(const WatchReceiver& other) : WatchReceiver(other.shared_, other.seen_) {}
  WatchReceiver& operator=(const WatchReceiver& other) {
    if (this != &other) *this = WatchReceiver(other);
    return *this;
  }
  WatchReceiver(WatchReceiver&&) noexcept = default;
  WatchReceiver& operator=(WatchReceiver&&) noexcept = default;

  // A copy of the current value; does not mark it seen.
  T borrow() const {
    std::lock_guard lock(shared_->mu);
    return shared_->value;
  }

  // A copy of the current value, marked seen.
  T borrow_and_update() {
    std::lock_guard lock(shared_->mu);
    seen_ = shared_->version;
    return shared_->value;
  }

  // True when a value was sent that this receiver has not marked seen.
  bool has_changed() const {
    std::lock_guard lock(shared_->mu);
    return shared_->version != seen_;
  }

  // True once the sender is gone.
  bool sender_gone() const {
    std::lock_guard lock(shared_->mu);
    return shared_->closed;
  }

  // Raises `wake` as well at every send and when the sender goes, for a task
  // that serves several sources with one wait; it then reads borrow() and
  // sender_gone(). The channel holds `wake` weakly: the caller keeps it.
  void also_wake(const std::shared_ptr<Wakeup>& wake) {
    std::lock_guard lock(shared_->mu);
    std::erase_if(shared_->receivers, [](const std::weak_ptr<Wakeup>& w) { return w.expired(); });
    shared_->receivers.push_back(wake);
  }

  // Waits until a value not yet seen is there, marks it seen and gives true;
  // gives false when the sender is gone and nothing unseen is left. Honours
  // cancellation.
  Task<bool> changed() {
    while (true) {
      {
        std::lock_guard lock(shared_->mu);
        if (shared_->version != seen_) {
          seen_ = shared_->version;
          co_return true;
        }
        if (shared_->closed) co_return false;
      }
      co_await wakeup_->wait();
    }
  }

 private:
  template <typename>
  friend class WatchSender;

  WatchReceiver(std::shared_ptr<detail::WatchShared<T>> shared, std::uint64_t seen)
      : shared_(std::move(shared)), wakeup_(std::make_shared<Wakeup>()), seen_(seen) {
    std::lock_guard lock(shared_->mu);
    shared_->receivers.push_back(wakeup_);
  }

  std::shared_ptr<detail::WatchShared<T>> shared_;
  std::shared_ptr<Wakeup> wakeup_;
  std::uint64_t seen_;
};

template <typename T>
class WatchSender {
 public:
  explicit WatchSender(T initial) : shared_(std::make_shared<detail::WatchShared<T>>(std::move(initial))) {}
  // Closes the channel: waiting receivers wake and changed() gives false.
  ~WatchSender() { close(); }
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;

  // Replaces the value and wakes every receiver. Any thread; no effect
  // after close().
  void send(T value) {
    {
      std::lock_guard lock(shared_->mu);
      if (shared_->closed) return;
      shared_->value = std::move(value);
      ++shared_->version;
    }
    shared_->wake_all();
  }

  // A copy of the current value.
  T borrow() const {
    std::lock_guard lock(shared_->mu);
    return shared_->value;
  }

  // A new receiver that counts the current value as seen.
  WatchReceiver<T> subscribe() const {
    std::uint64_t version;
    {
      std::lock_guard lock(shared_->mu);
      version = shared_->version;
    }
    return WatchReceiver<T>(shared_, version);
  }

  std::size_t receiver_count() const {
    std::lock_guard lock(shared_->mu);
    std::size_t n = 0;
    for (const auto& w : shared_->receivers) n += w.expired() ? 0 : 1;
    return n;
  }

  // As the destructor does, for a sender that must go before its owner.
  void close() {
    {
      std::lock_guard lock(shared_->mu);
      if (shared_->closed) return;
      shared_->closed = true;
    }
    shared_->wake_all();
  }

 private:
  std::shared_ptr<detail::WatchShared<T>> shared_;
};

}  // namespace cv::rt
