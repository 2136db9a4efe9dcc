#include "main/network_watch.h"

#include <algorithm>

#include "common/json.h"

#include "runtime/runtime.h"
#include "runtime/time.h"

namespace cv::shell {
namespace {

// A fingerprint task that fails counts as the empty text.
rt::Task<std::string> fingerprint_on_pool() {
  try {
    co_return co_await rt::spawn_blocking([] { return network_fingerprint(); });
  } catch (const boost::system::system_error& e) {
    if (rt::is_cancellation(e)) throw;
    co_return std::string();
  } catch (const std::exception&) {
    co_return std::string();
  }
}

}  // namespace

std::string network_fingerprint(const lan::NetworkInfo& info, const std::vector<lan::PrivateInterface>& interfaces) {
  std::vector<std::string> entries;
  entries.reserve(interfaces.size());
  for (const auto& i : interfaces) entries.push_back(i.alias + ":" + i.ip + ":" + i.transport);
  std::sort(entries.begin(), entries.end());
  std::string joined;
  for (const auto& e : entries) {
    if (!joined.empty()) joined += ",";
    joined += e;
  }
  return info.network_name + "|" + info.gateway + "|" + joined;
}

std::string network_fingerprint() {
  const auto info = lan::network_info();
  return network_fingerprint(info, lan::list_private_interfaces(info));
}

NetworkWatchSeams app_network_watch_seams(const fw::AppHandle& app) {
  NetworkWatchSeams seams;
  seams.fingerprint = fingerprint_on_pool;
  seams.sleep = [](std::chrono::milliseconds d) { return rt::sleep_for(d); };
  seams.emit = [app](const std::string& signature) {
    (void)app.emit(kNetworkChangedEvent, Json{{"signature", signature}});
  };
  return seams;
}

rt::Task<void> network_watch_loop(NetworkWatchSeams seams) {
  std::string last_signature = co_await seams.fingerprint();
  for (;;) {
    co_await seams.sleep(kNetworkPollPeriod);
    const std::string candidate = co_await seams.fingerprint();
    if (candidate.empty() || candidate == last_signature) continue;
    co_await seams.sleep(kNetworkChangeHold);
    // Compared with the accepted value, not the candidate: a change that
    // went back within the hold reports nothing, a second change the later.
    const std::string confirmed = co_await seams.fingerprint();
    if (confirmed.empty() || confirmed == last_signature) continue;
    last_signature = confirmed;
    seams.emit(confirmed);
  }
}

}  // namespace cv::shell
