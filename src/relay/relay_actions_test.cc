#include "relay/relay_actions.h"

#include <gtest/gtest.h>

namespace cv::relay {
namespace {

// Only actions that stay off the network: the LAN operations themselves are
// tested in their layer and in the lab.
TEST(RelayActions, DispatchByExactName) {
  EXPECT_EQ(run_relay_action("ping", Json::object()), (Json{{"ok", true}, {"pong", true}}));
  for (const char* name : {"RELAY_SCAN", "scan", ""}) {
    EXPECT_EQ(run_relay_action(name, Json::object()),
              (Json{{"ok", false}, {"error", std::string("Unsupported desktop relay action: ") + name}}));
  }
  for (const Json& msg : {Json::object(), Json{{"addr", 42}}}) {
    auto r = run_relay_action("relay_ping", msg);
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["error"], "Missing address") << msg;
  }
  auto wol = run_relay_action("relay_wol", Json{{"mac", "zz"}});
  EXPECT_EQ(wol["ok"], false);
  EXPECT_EQ(wol["error"], "Invalid MAC address for Wake-on-LAN");
}

}  // namespace
}  // namespace cv::relay
