#include "runtime/bounded_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/time.h"

namespace cv::rt {
namespace {

using namespace std::chrono_literals;

constexpr auto kPrompt = 5s;

TEST(BoundedQueue, ValuesComeOutInOrderAndFullQueueRefusesTrySend) {
  Runtime rt({.worker_threads = 2});
  BoundedQueue<std::string> q(2);
  EXPECT_TRUE(q.try_send("a"));
  EXPECT_TRUE(q.try_send("b"));
  EXPECT_FALSE(q.try_send("c"));
  EXPECT_EQ(std::optional<std::string>("a"), q.try_receive());
  auto h = rt.spawn([&q]() -> Task<std::vector<std::string>> {
    co_await q.send("d");
    std::vector<std::string> out;
    for (int i = 0; i < 2; ++i) out.push_back(*co_await q.receive());
    co_return out;
  });
  EXPECT_EQ((std::vector<std::string>{"b", "d"}), *h.wait());
  EXPECT_EQ(std::nullopt, q.try_receive());
}

TEST(BoundedQueue, SendWaitsForRoom) {
  Runtime rt({.worker_threads = 2});
  auto q = std::make_shared<BoundedQueue<int>>(1);
  ASSERT_TRUE(q->try_send(1));
  std::atomic<bool> sent{false};
  auto producer = rt.spawn([q, &sent]() -> Task<bool> {
    const bool ok = co_await q->send(2);
    sent = ok;
    co_return ok;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent);  // still waiting for room
  EXPECT_EQ(std::optional<int>(1), q->try_receive());
  EXPECT_TRUE(*producer.wait());
  EXPECT_EQ(std::optional<int>(2), q->try_receive());
}

TEST(BoundedQueue, CloseEndsWaitingReceiversAndSenders) {
  Runtime rt({.worker_threads = 3});
  auto empty = std::make_shared<BoundedQueue<int>>(4);
  auto receiver = rt.spawn([empty]() -> Task<std::optional<int>> { co_return co_await empty->receive(); });
  auto full = std::make_shared<BoundedQueue<int>>(1);
  ASSERT_TRUE(full->try_send(1));
  auto sender = rt.spawn([full]() -> Task<bool> { co_return co_await full->send(2); });
  std::this_thread::sleep_for(20ms);

  const auto start = std::chrono::steady_clock::now();
  empty->close();
  full->close();
  EXPECT_EQ(std::nullopt, *receiver.wait());
  EXPECT_FALSE(*sender.wait());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);

  // Queued values are not delivered after the close; later calls fail.
  EXPECT_TRUE(full->is_closed());
  EXPECT_EQ(std::nullopt, full->try_receive());
  EXPECT_FALSE(full->try_send(3));
  auto after = rt.spawn([full]() -> Task<bool> {
    const bool sent = co_await full->send(4);
    const bool got = (co_await full->receive()).has_value();
    co_return sent || got;
  });
  EXPECT_FALSE(*after.wait());
  full->close();  // idempotent
}

TEST(BoundedQueue, WaitingReceiverCanBeCancelledAndRacedAgainstADeadline) {
  Runtime rt({.worker_threads = 2});
  auto q = std::make_shared<BoundedQueue<int>>(4);
  auto timed = rt.spawn(with_timeout(20ms, q->receive()));
  EXPECT_FALSE(timed.wait()->has_value());
  auto h = rt.spawn([q]() -> Task<std::optional<int>> { co_return co_await q->receive(); });
  std::this_thread::sleep_for(10ms);
  h.cancel();
  EXPECT_EQ(kTaskCancelled, h.wait().message());
  // The queue still works for others after a cancelled wait.
  ASSERT_TRUE(q->try_send(5));
  auto next = rt.spawn([q]() -> Task<std::optional<int>> { co_return co_await q->receive(); });
  EXPECT_EQ(std::optional<int>(5), *next.wait());
}

// A consumer that races its wait against a timer on every round, as the
// relay loop does, must still get every value: the wait takes nothing.
TEST(BoundedQueue, WaitReadyRacedAgainstTimersLosesNoValue) {
  using namespace boost::asio::experimental::awaitable_operators;
  Runtime rt({.worker_threads = 3});
  auto q = std::make_shared<BoundedQueue<int>>(8);
  constexpr int kValues = 2000;
  auto producer = rt.spawn([q]() -> Task<void> {
    for (int i = 0; i < kValues; ++i) (void)co_await q->send(i);
  });
  auto consumer = rt.spawn([q]() -> Task<std::vector<int>> {
    std::vector<int> got;
    while (static_cast<int>(got.size()) < kValues) {
      auto event = co_await (q->wait_ready() || sleep_for(std::chrono::microseconds(50)));
      if (event.index() != 0) continue;
      while (auto v = q->try_receive()) got.push_back(*v);
    }
    co_return got;
  });
  ASSERT_TRUE(producer.wait().ok());
  auto got = consumer.wait();
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), static_cast<std::size_t>(kValues));
  for (int i = 0; i < kValues; ++i) EXPECT_EQ((*got)[i], i);
  q->close();
  auto after = rt.spawn([q]() -> Task<bool> { co_return co_await q->wait_ready(); });
  EXPECT_FALSE(*after.wait()) << "a closed queue is never ready";
}

// A consumer that waits on nothing but its watcher: every value raises it,
// whether queued by a task that had to wait for room or by another thread,
// and so does the close.
TEST(BoundedQueue, WatcherIsRaisedForEveryValueAndTheClose) {
  Runtime rt({.worker_threads = 3});
  auto q = std::make_shared<BoundedQueue<int>>(4);
  auto watcher = std::make_shared<Wakeup>();
  q->set_watcher(watcher);
  constexpr int kValues = 1000;
  auto consumer = rt.spawn([q, watcher]() -> Task<std::optional<std::vector<int>>> {
    std::vector<int> got;
    while (true) {
      while (auto v = q->try_receive()) got.push_back(*v);
      if (q->is_closed()) co_return got;
      // A lost raise ends the wait here instead of hanging the test.
      if (!co_await with_timeout(kPrompt, watcher->wait())) co_return std::nullopt;
    }
  });
  auto producer = rt.spawn([q]() -> Task<void> {
    for (int i = 0; i < kValues; i += 2) (void)co_await q->send(i);
  });
  std::thread other([q] {
    for (int i = 1; i < kValues; i += 2) {
      while (!q->try_send(i)) std::this_thread::yield();
    }
  });
  other.join();
  ASSERT_TRUE(producer.wait().ok());
  while (q->size() > 0) std::this_thread::yield();
  // The consumer has taken the last value and waits again; only the close
  // can end that wait in time.
  std::this_thread::sleep_for(20ms);
  q->close();
  auto got = consumer.wait();
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got->has_value()) << "a value or the close did not raise the watcher";
  const std::vector<int>& values = **got;
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kValues));
  std::vector<int> evens, odds;
  for (int v : values) (v % 2 == 0 ? evens : odds).push_back(v);
  EXPECT_TRUE(std::is_sorted(evens.begin(), evens.end()));
  EXPECT_TRUE(std::is_sorted(odds.begin(), odds.end()));
}

TEST(BoundedQueue, ManyProducersOneConsumerDeliverEveryValueOnce) {
  Runtime rt({.worker_threads = 4});
  constexpr int kProducers = 8;
  constexpr int kEach = 200;
  auto q = std::make_shared<BoundedQueue<int>>(64);
  std::vector<JoinHandle<void>> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(rt.spawn([q, p]() -> Task<void> {
      for (int i = 0; i < kEach; ++i) co_await q->send(p * kEach + i);
    }));
  }
  auto consumer = rt.spawn([q]() -> Task<std::set<int>> {
    std::set<int> got;
    while (got.size() < static_cast<std::size_t>(kProducers * kEach)) {
      auto v = co_await q->receive();
      if (!v) break;
      got.insert(*v);
    }
    co_return got;
  });
  for (auto& p : producers) EXPECT_TRUE(p.wait().ok());
  auto got = consumer.wait();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(static_cast<std::size_t>(kProducers * kEach), got->size());
  EXPECT_EQ(0, *got->begin());
  EXPECT_EQ(kProducers * kEach - 1, *got->rbegin());
}

}  // namespace
}  // namespace cv::rt
