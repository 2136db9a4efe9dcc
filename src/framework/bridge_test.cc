#include "framework/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cv::fw {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string message(const std::string& payload_json) {
  return R"({"key":"k","cmd":"echo","origin":"https://dash.example","payload":)" + payload_json + "}";
}

TEST(RelayMessage, ACallIsReadWithItsSendingOriginAndPayload) {
  auto call = read_relay_message(message(R"({"a":[1,"x"]})"), "main");
  ASSERT_TRUE(call) << call.message();
  EXPECT_EQ(call->key, "k");
  EXPECT_EQ(call->command, "echo");
  EXPECT_EQ(call->frame_origin, "https://dash.example");
  EXPECT_EQ(call->window_label, "main");
  ASSERT_TRUE(call->payload.is_json());
  EXPECT_EQ(call->payload.json(), nlohmann::json::parse(R"({"a":[1,"x"]})"));

  auto bytes = read_relay_message(R"({"key":"k","cmd":"echo","origin":"null","bytes":"aGk="})", "main");
  ASSERT_TRUE(bytes) << bytes.message();
  ASSERT_TRUE(bytes->payload.is_bytes());
  EXPECT_EQ(bytes->payload.raw(), "hi");
  EXPECT_EQ(bytes->frame_origin, "null");
}

// Each of these reached the page's window as a call the page never heard
// back from, or took the window's thread down.
TEST(RelayMessage, HostileMessagesAreRefusedWithATextThePageReceives) {
  const std::string deep_payload = nested_arrays(11000);
  std::string huge = message("\"" + std::string(kMaxMessageBytes, 'a') + "\"");
  struct Case {
    const char* name;
    std::string text;
    const char* starts;
  };
  const Case cases[] = {
      {"nested far deeper than the readers allow", message(deep_payload), "malformed IPC message: "},
      {"nested past the readers' limit", message(nested_arrays(300)), "malformed IPC message: "},
      {"a lone surrogate in a text", message(R"(["\ud800"])"), "malformed IPC message: "},
      {"larger than the cap", huge, "invalid args: the call is larger than 1048576 bytes"},
      {"not JSON", "{", "malformed IPC message: "},
      {"not an object", "[1]", "malformed IPC message: not an object"},
      {"no origin", R"({"key":"k","cmd":"echo"})", "malformed IPC message: "},
      {"bytes that are not base64", R"({"key":"k","cmd":"echo","origin":"x","bytes":"a!=="})",
       "malformed IPC message: the bytes are not base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = read_relay_message(c.text, "main");
    ASSERT_FALSE(call);
    EXPECT_THAT(call.message(), StartsWith(c.starts));
  }
  EXPECT_THAT(read_relay_message(message(nested_arrays(300)), "main").message(), HasSubstr("256"));
  // Nesting well inside the limit still goes through.
  EXPECT_TRUE(read_relay_message(message(nested_arrays(200)), "main"));
}

}  // namespace
}  // namespace cv::fw
