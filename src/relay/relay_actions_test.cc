#include "relay/relay_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The parameters are the message's own top-level texts; anything else, a
// nested object of the same name included, reads as the empty text.
TEST(RelayActions, ParametersAreTopLevelTexts) {
  std::vector<std::string> seen;
  const RelayWorkers workers{
      [&] {
        seen = {"scan"};
        return Json::object();
      },
      [&](std::string_view mac) {
        seen = {"wake", std::string(mac)};
        return Json::object();
      },
      [&](std::string_view addr) {
        seen = {"ping", std::string(addr)};
        return Json::object();
      },
      [&](std::string_view addr, std::string_view name, std::string_view vendor) {
        seen = {"fingerprint", std::string(addr), std::string(name), std::string(vendor)};
        return Json::object();
      },
  };
  struct Case {
    const char* action;
    const char* message;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"relay_fingerprint",
       R"({"addr":"10.0.0.5","name":"nas","vendor":null})",
       {"fingerprint", "10.0.0.5", "nas", ""}},
      {"relay_fingerprint", R"({"params":{"addr":"10.0.0.5"},"vendor":"Acme"})", {"fingerprint", "", "", "Acme"}},
      {"relay_ping", R"({"addr":["10.0.0.5"]})", {"ping", ""}},
      {"relay_ping", R"({"addr":""})", {"ping", ""}},
      {"relay_wol", R"({"mac":"AA:BB:CC:DD:EE:FF","addr":"x"})", {"wake", "AA:BB:CC:DD:EE:FF"}},
      {"relay_scan", R"({"addr":"10.0.0.5"})", {"scan"}},
      {"ping", R"({})", {}},
      {"Relay_Ping", R"({"addr":"10.0.0.5"})", {}},
  };
  for (const auto& c : cases) {
    seen.clear();
    (void)run_relay_action(c.action, Json::parse(c.message), workers);
    EXPECT_EQ(seen, c.seen) << c.action << " " << c.message;
  }
}

}  // namespace
}  // namespace cv::relay
