#include "relay/relay_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace cv::relay {
namespace {

TEST(RelayStatus, SerializedFlagsFirstWithEveryMember) {
  RelayStatus s;
  s.server_url = "https://s";
  s.site_id = "home";
  s.last_error = "a \"quoted\" \\ path\nnext";
  s.running = true;
  EXPECT_EQ(serialize_relay_status(s),
            R"({"running":true,"connected":false,"server_url":"https://s","site_id":"home","device_id":"",)"
            R"("device_name":"","last_error":"a \"quoted\" \\ path\nnext"})");
  EXPECT_EQ(json_compact(relay_status_object(s)),
            R"({"connected":false,"device_id":"","device_name":"","last_error":"a \"quoted\" \\ path\nnext",)"
            R"("running":true,"server_url":"https://s","site_id":"home"})");
}

TEST(RelayState, BuiltFromTheSavedEnrollment) {
  const RelayState none = initial_relay_state(std::nullopt);
  EXPECT_EQ(none.site_id, "home");
  EXPECT_EQ(none.generation, 0u);
  EXPECT_FALSE(none.running);

  const RelayState saved = initial_relay_state(RelayConfig{"https://s", "d1", "tok", "", "PC"});
  EXPECT_EQ(saved.site_id, "home") << "an empty saved site falls back";
  EXPECT_EQ(saved.server_url, "https://s");
  EXPECT_EQ(saved.device_id, "d1");
  EXPECT_EQ(saved.device_name, "PC");
  EXPECT_EQ(initial_relay_state(RelayConfig{"", "", "", "  ", ""}).site_id, "  ") << "white space is a site";
}

TEST(RelayState, GenerationSaturates) {
  EXPECT_EQ(next_generation(0), 1u);
  const auto top = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(next_generation(top - 1), top);
  EXPECT_EQ(next_generation(top), top);
}

TEST(RelayStatusEvent, NothingBeforeTheSlotIsFilled) {
  AppHandleSlot slot;
  SharedRelayState state;
  emit_relay_status(slot, state);  // no sink: nothing, no error
  std::vector<std::string> got;
  slot.sink = [&](std::string_view name, std::string payload) {
    EXPECT_EQ(name, "relay-status");
    got.push_back(std::move(payload));
  };
  state.state.running = true;
  emit_relay_status(slot, state);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind(R"({"running":true,"connected":false,)", 0), 0u);
}

}  // namespace
}  // namespace cv::relay
