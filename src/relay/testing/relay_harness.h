// A relay manager under test: its own profile folder, runtime and short
// timings, with every "relay-status" payload recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "platform/paths.h"
#include "relay/relay_config.h"
#include "relay/relay_manager.h"
#include "runtime/runtime.h"

namespace cv::relay::testing {

// Timings a test can wait out: the product's, scaled down.
inline RelayTimings short_timings() {
  RelayTimings t;
  t.connect_timeout = std::chrono::milliseconds(400);
  t.handshake_timeout = std::chrono::milliseconds(300);
  t.telemetry_period = std::chrono::milliseconds(150);
  t.backoff_step = std::chrono::milliseconds(20);
  return t;
}

class RelayHarness {
 public:
  explicit RelayHarness(const std::optional<RelayConfig>& saved = std::nullopt,
                        std::function<void(RelayEnv&)> adjust = nullptr) {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("cv-relay-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    profile_.emplace(root_);
    if (saved) {
      EXPECT_TRUE(save_relay_config(*saved).ok());
    }
    rt::RuntimeOptions options;
    options.worker_threads = 2;
    runtime_ = std::make_unique<rt::Runtime>(options);
    auto env = std::make_shared<RelayEnv>();
    env->timings = short_timings();
    env->runtime = runtime_.get();
    env->local_ip = [] { return std::string("10.77.0.9"); };
    env->device_name = [] { return std::string("test-pc"); };
    if (adjust) adjust(*env);
    env_ = env;
    manager_ = std::make_unique<RelayManager>(load_relay_config(), env_);
    manager_->set_event_sink([this](std::string_view event, std::string payload) {
      {
        std::lock_guard lock(mu_);
        if (event == kRelayStatusEvent) events_.push_back(Json::parse(payload));
        payloads_.push_back(std::move(payload));
      }
      cv_.notify_all();
    });
  }

  ~RelayHarness() {
    if (manager_) (void)manager_->shutdown_for_exit();
    // The run ends by itself once it sees the new generation; give it the
    // moment it needs to close its socket before the runtime goes.
    for (int i = 0; i < 200 && runtime_->live_tasks() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runtime_->shutdown();
    manager_.reset();
    profile_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  RelayManager& manager() { return *manager_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config_file() const { return root_ / ".corvantis" / kRelayConfigFileName; }

  // Waits until the current status satisfies `pred` (checked at every event
  // and at the end).
  bool wait_status(const std::function<bool(const RelayStatus&)>& pred,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return pred(manager_->status()); });
  }

  std::vector<Json> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> payloads() {
    std::lock_guard lock(mu_);
    return payloads_;
  }

 private:
  std::filesystem::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
  std::unique_ptr<rt::Runtime> runtime_;
  std::shared_ptr<const RelayEnv> env_;
  std::unique_ptr<RelayManager> manager_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Json> events_;
  std::vector<std::string> payloads_;
};

}  // namespace cv::relay::testing
