// The network-change watcher: every ten seconds it computes a short text
// describing the network the computer is on (the fingerprint) and, when a
// new one has held for three more seconds, tells the page with
// "network-changed" {"signature": fingerprint}.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "lan/network_info.h"
#include "runtime/task.h"

namespace cv::shell {

inline constexpr std::string_view kNetworkChangedEvent = "network-changed";
inline constexpr std::chrono::milliseconds kNetworkPollPeriod{10000};
// A new fingerprint must still be there this long after it was first seen.
inline constexpr std::chrono::milliseconds kNetworkChangeHold{3000};

// network_name "|" gateway "|" the private interfaces as alias:ip:transport,
// sorted byte-wise and joined with ","; nothing is escaped. Pure.
std::string network_fingerprint(const lan::NetworkInfo& info, const std::vector<lan::PrivateInterface>& interfaces);
// The same for the network now. Blocks on tools: blocking pool only.
std::string network_fingerprint();

// What the loop uses of the world; each part replaceable in tests.
struct NetworkWatchSeams {
  // The fingerprint computed on the blocking pool; "" when the computation
  // failed.
  std::function<rt::Task<std::string>()> fingerprint;
  std::function<rt::Task<void>(std::chrono::milliseconds)> sleep;
  // Delivers "network-changed"; failures are the callee's to ignore.
  std::function<void(const std::string& signature)> emit;
};

// The seams of a running app: network_fingerprint() on the blocking pool,
// the runtime's timers, and the app's event.
NetworkWatchSeams app_network_watch_seams(const fw::AppHandle& app);

// Runs until the process ends (or the task is cancelled). The first
// fingerprint is the baseline and sends nothing; afterwards a candidate
// that is not empty and differs from the last accepted one is computed
// again after the hold, and that confirmation, when it still differs and is
// not empty, becomes the accepted one and is sent.
rt::Task<void> network_watch_loop(NetworkWatchSeams seams);

}  // namespace cv::shell
