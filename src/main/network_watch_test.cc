#include "main/network_watch.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/time.h"

namespace cv::shell {
namespace {

using std::chrono::milliseconds;

lan::PrivateInterface iface(std::string alias, std::string ip, std::string transport) {
  lan::PrivateInterface out;
  out.alias = std::move(alias);
  out.ip = std::move(ip);
  out.prefix = "ignored";
  out.transport = std::move(transport);
  out.network_label = "ignored too";
  return out;
}

TEST(NetworkFingerprint, NameGatewayAndTheSortedInterfaceSet) {
  lan::NetworkInfo info;
  info.network_name = "Home|5G";
  info.gateway = "10.0.0.1";
  const auto eth = iface("eth0", "10.0.0.5", "lan");
  const auto wifi = iface("Wi-Fi", "192.168.1.9", "wifi");
  const auto expected = std::string("Home|5G|10.0.0.1|Wi-Fi:192.168.1.9:wifi,eth0:10.0.0.5:lan");
  EXPECT_EQ(expected, network_fingerprint(info, {eth, wifi}));
  EXPECT_EQ(expected, network_fingerprint(info, {wifi, eth}));
  // Duplicates stay; an empty gateway and no interfaces leave the separators.
  EXPECT_EQ("Home|5G|10.0.0.1|eth0:10.0.0.5:lan,eth0:10.0.0.5:lan", network_fingerprint(info, {eth, eth}));
  EXPECT_EQ("||", network_fingerprint(lan::NetworkInfo{}, {}));
}

// The loop against scripted fingerprints and a virtual clock: each sleep
// moves the clock on at once, each event is stamped with the clock.
class Watcher {
 public:
  explicit Watcher(std::vector<std::string> script) : script_(std::move(script)) {}

  struct Event {
    long at_ms;
    std::string signature;
    bool operator==(const Event&) const = default;
  };

  std::vector<Event> run() {
    rt::Runtime runtime;
    NetworkWatchSeams seams;
    seams.fingerprint = [this]() -> rt::Task<std::string> {
      std::size_t i = next_.load();
      if (i >= script_.size()) {
        done_.store(true);
        co_await rt::sleep_for(std::chrono::hours(1));
        co_return std::string();
      }
      next_.store(i + 1);
      computed_at_.push_back(now_ms_);
      co_return script_[i];
    };
    seams.sleep = [this](milliseconds d) -> rt::Task<void> {
      now_ms_ += d.count();
      co_return;
    };
    seams.emit = [this](const std::string& s) { events_.push_back({now_ms_, s}); };
    auto handle = runtime.spawn(network_watch_loop(std::move(seams)));
    for (int i = 0; i < 500 && !done_.load(); ++i) std::this_thread::sleep_for(milliseconds(2));
    EXPECT_TRUE(done_.load()) << "the loop stopped asking for fingerprints";
    handle.cancel();
    (void)handle.wait();
    return events_;
  }

  std::vector<long> computed_at() const { return computed_at_; }

 private:
  std::vector<std::string> script_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> done_{false};
  long now_ms_ = 0;
  std::vector<long> computed_at_;
  std::vector<Event> events_;
};

TEST(NetworkWatchLoop, EmitsANewFingerprintOnceItHeld) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::vector<Watcher::Event> events;
  };
  const Case cases[] = {
      {"steady network", {"A", "A", "A", "A"}, {}},
      {"another network", {"A", "B", "B", "B", "B"}, {{13000, "B"}}},
      {"up and gone within the hold", {"A", "B", "A", "A"}, {}},
      {"changed twice within the hold", {"A", "B", "C", "C"}, {{13000, "C"}}},
      {"failed candidate", {"A", "", "A"}, {}},
      {"failed confirmation", {"A", "B", "", "A"}, {}},
      {"failed first computation", {"", "A", "A", "A"}, {{13000, "A"}}},
      {"separators only", {"A", "||", "||"}, {{13000, "||"}}},
      {"change and back", {"A", "B", "B", "A", "A"}, {{13000, "B"}, {26000, "A"}}},
  };
  for (const auto& c : cases) {
    Watcher watcher(c.script);
    EXPECT_EQ(c.events, watcher.run()) << c.name;
  }
}

TEST(NetworkWatchLoop, PollsEveryTenSecondsAndConfirmsAfterThree) {
  Watcher watcher({"A", "A", "B", "B", "B"});
  (void)watcher.run();
  EXPECT_EQ((std::vector<long>{0, 10000, 20000, 23000, 33000}), watcher.computed_at());
}

}  // namespace
}  // namespace cv::shell
