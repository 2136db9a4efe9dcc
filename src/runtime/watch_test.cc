#include "runtime/watch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/time.h"

namespace cv::rt {
namespace {

using namespace std::chrono_literals;

constexpr auto kPrompt = 5s;

TEST(Watch, SubscriberStartsWithTheCurrentValueSeen) {
  WatchSender<int> tx(1);
  tx.send(2);
  auto rx = tx.subscribe();
  EXPECT_FALSE(rx.has_changed());
  EXPECT_EQ(2, rx.borrow());
  tx.send(3);
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(3, rx.borrow());  // borrowing does not mark it seen
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(3, rx.borrow_and_update());
  EXPECT_FALSE(rx.has_changed());
  EXPECT_EQ(3, tx.borrow());
}

TEST(Watch, ChangedWakesOnASendFromAnotherThread) {
  Runtime rt({.worker_threads = 2});
  WatchSender<std::uint64_t> tx(0);
  auto h = rt.spawn([rx = tx.subscribe()]() mutable -> Task<std::uint64_t> {
    const bool ok = co_await rx.changed();
    co_return ok ? rx.borrow() : 0;
  });
  std::this_thread::sleep_for(10ms);
  tx.send(7);
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(7u, *r);
}

TEST(Watch, OnlyTheLatestValueIsSeen) {
  Runtime rt({.worker_threads = 2});
  WatchSender<int> tx(0);
  auto rx = tx.subscribe();
  for (int i = 1; i <= 100; ++i) tx.send(i);
  auto h = rt.spawn([rx]() mutable -> Task<std::vector<int>> {
    std::vector<int> seen;
    co_await rx.changed();
    seen.push_back(rx.borrow());
    // Nothing newer: the next wait runs into the deadline.
    const bool again =
        co_await with_timeout(20ms, [](WatchReceiver<int>& r) -> Task<void> { co_await r.changed(); }(rx));
    if (again) seen.push_back(-1);
    co_return seen;
  });
  auto r = h.wait();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::vector<int>{100}, *r);
}

TEST(Watch, ChangedEndsWhenTheSenderIsGone) {
  Runtime rt({.worker_threads = 2});
  auto tx = std::make_unique<WatchSender<int>>(0);
  auto rx = tx->subscribe();
  auto h = rt.spawn([rx]() mutable -> Task<int> {
    int changes = 0;
    while (co_await rx.changed()) ++changes;
    co_return changes;
  });
  tx->send(1);
  std::this_thread::sleep_for(10ms);
  tx.reset();
  const auto start = std::chrono::steady_clock::now();
  auto r = h.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
  ASSERT_TRUE(r.ok());
  EXPECT_GE(*r, 0);
  EXPECT_LE(*r, 1);

  // A value sent before the close is still reported once.
  WatchSender<int> tx2(0);
  auto rx2 = tx2.subscribe();
  tx2.send(5);
  tx2.close();
  auto last = rt.spawn([rx2]() mutable -> Task<int> {
    int n = 0;
    while (co_await rx2.changed()) ++n;
    co_return n * 10 + rx2.borrow();
  });
  EXPECT_EQ(15, *last.wait());
}

TEST(Watch, EveryReceiverIsWokenAndCopiesAreIndependent) {
  Runtime rt({.worker_threads = 3});
  WatchSender<int> tx(0);
  auto a = tx.subscribe();
  auto b = a;
  EXPECT_EQ(2u, tx.receiver_count());
  std::vector<JoinHandle<int>> hs;
  for (auto* rx : {&a, &b}) {
    hs.push_back(rt.spawn([rx = *rx]() mutable -> Task<int> {
      co_await rx.changed();
      co_return rx.borrow();
    }));
  }
  std::this_thread::sleep_for(10ms);
  tx.send(9);
  for (auto& h : hs) EXPECT_EQ(9, *h.wait());
  EXPECT_TRUE(a.has_changed());  // the originals saw nothing yet
}

TEST(Watch, WaitingReceiverCanBeCancelled) {
  Runtime rt({.worker_threads = 2});
  WatchSender<int> tx(0);
  auto h = rt.spawn([rx = tx.subscribe()]() mutable -> Task<bool> { co_return co_await rx.changed(); });
  std::this_thread::sleep_for(10ms);
  h.cancel();
  EXPECT_EQ(kTaskCancelled, h.wait().message());
}

TEST(Watch, ReceiverStillWakesAfterATimedOutWait) {
  Runtime rt({.worker_threads = 2});
  WatchSender<int> tx(0);
  auto rx = std::make_shared<WatchReceiver<int>>(tx.subscribe());
  auto wait_changed = [](std::shared_ptr<WatchReceiver<int>> r) -> Task<void> { co_await r->changed(); };
  auto timed = rt.spawn(with_timeout(10ms, wait_changed(rx)));
  EXPECT_FALSE(*timed.wait());
  auto h = rt.spawn([rx]() -> Task<int> {
    co_await rx->changed();
    co_return rx->borrow();
  });
  std::this_thread::sleep_for(10ms);
  tx.send(4);
  EXPECT_EQ(4, *h.wait());
}

// A task that waits on a wake-up of its own, shared with other sources,
// still hears of every send and of the sender's end.
TEST(Watch, AlsoWakeRaisesASharedWakeupOnSendsAndTheEnd) {
  Runtime rt({.worker_threads = 2});
  auto tx = std::make_unique<WatchSender<int>>(0);
  auto wake = std::make_shared<Wakeup>();
  auto rx = tx->subscribe();
  rx.also_wake(wake);
  WatchSender<int> seen(0);
  auto h = rt.spawn([rx, wake, &seen]() -> Task<bool> {
    while (!rx.sender_gone()) {
      seen.send(rx.borrow());
      if (!co_await with_timeout(kPrompt, wake->wait())) co_return false;
    }
    co_return true;
  });
  auto seen_rx = seen.subscribe();
  for (int i = 1; i <= 3; ++i) {
    tx->send(i);
    const auto deadline = std::chrono::steady_clock::now() + kPrompt;
    while (seen_rx.borrow() != i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(i, seen_rx.borrow());
  }
  EXPECT_FALSE(rx.sender_gone());
  tx.reset();
  auto ended = h.wait();
  ASSERT_TRUE(ended.ok());
  EXPECT_TRUE(*ended) << "the sender's end did not raise the wake-up";
  EXPECT_TRUE(rx.sender_gone());
}

TEST(Watch, NoChangeIsLostUnderConcurrentSends) {
  // Each round the sender publishes one number and waits until the receiver
  // has reported it; a lost wake-up would stall a round.
  Runtime rt({.worker_threads = 2});
  WatchSender<int> tx(0);
  WatchSender<int> ack(0);
  constexpr int kRounds = 300;
  auto h = rt.spawn([rx = tx.subscribe(), &ack]() mutable -> Task<int> {
    int last = 0;
    while (last < kRounds) {
      if (!co_await rx.changed()) break;
      last = rx.borrow();
      ack.send(last);
    }
    co_return last;
  });
  auto acks = ack.subscribe();
  for (int i = 1; i <= kRounds; ++i) {
    tx.send(i);
    const auto deadline = std::chrono::steady_clock::now() + kPrompt;
    while (acks.borrow() < i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(i, acks.borrow()) << "round " << i;
  }
  EXPECT_EQ(kRounds, *h.wait());
}

}  // namespace
}  // namespace cv::rt
