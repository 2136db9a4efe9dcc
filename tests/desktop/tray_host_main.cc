// fake-tray-host: a tray host for tests that drive the real program from
// another process. It owns the StatusNotifier watcher name on the session
// bus and answers one JSON line per command read from standard input:
//
//   menu           {"entries":[{"id","label","toggle_type","checked","enabled"}...]}
//   click LABEL    {"ok":true} once the "clicked" event was sent to that entry
//
// A failed command answers {"error": TEXT}. The first line it writes is
// {"ready":true} once it owns the name ({"ready":false} when it cannot). It
// ends at the end of its input.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/desktop/fake_tray_host.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kItemWait = 30s;  // the program's first start under Xvfb is slow

nlohmann::json entries_json(const std::vector<cv::test::TrayEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries) {
    if (e.type == "separator") continue;
    list.push_back({{"id", e.id},
                    {"label", e.label},
                    {"toggle_type", e.toggle_type},
                    {"checked", e.checked},
                    {"enabled", e.enabled}});
  }
  return list;
}

nlohmann::json answer(cv::test::FakeTrayHost& host, const std::string& line) {
  auto item = host.wait_item(kItemWait);
  if (!item) return {{"error", "no tray item registered"}};
  auto entries = host.menu(*item);
  if (!entries) return {{"error", "the tray menu could not be read"}};
  if (line == "menu") return {{"entries", entries_json(*entries)}};
  if (line.rfind("click ", 0) == 0) {
    const std::string label = line.substr(6);
    for (const auto& e : *entries) {
      if (e.label != label) continue;
      if (!host.click(*item, e.id)) return {{"error", "the click could not be sent"}};
      return {{"ok", true}};
    }
    return {{"error", "no tray entry labelled " + label}};
  }
  return {{"error", "unknown command: " + line}};
}

}  // namespace

int main() {
  cv::test::FakeTrayHost host;
  std::cout << nlohmann::json{{"ready", host.owns_name()}}.dump() << std::endl;
  if (!host.owns_name()) return 1;
  std::string line;
  while (std::getline(std::cin, line)) std::cout << answer(host, line).dump() << std::endl;
  return 0;
}
