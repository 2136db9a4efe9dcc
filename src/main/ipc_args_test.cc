#include "main/ipc_args.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

enum class Kind { text, optional_text, boolean };

struct Case {
  const char* command;
  const char* payload;  // JSON text; nullptr for a raw-byte payload
  Kind kind;
  const char* key;
  // The rejection text, or nullptr when the read succeeds.
  const char* rejection;
};

std::optional<std::string> read(const Case& c) {
  Json json;
  CallArgs args{c.command, nullptr};
  if (c.payload != nullptr) {
    json = Json::parse(c.payload);
    args.json = &json;
  }
  switch (c.kind) {
    case Kind::text: {
      auto r = required_text(args, c.key);
      return r ? std::nullopt : std::optional(r.message());
    }
    case Kind::optional_text: {
      auto r = optional_text(args, c.key);
      return r ? std::nullopt : std::optional(r.message());
    }
    case Kind::boolean: {
      auto r = required_bool(args, c.key);
      return r ? std::nullopt : std::optional(r.message());
    }
  }
  return std::nullopt;
}

TEST(CallArgs, RejectionTexts) {
  const Case cases[] = {
      {"ping_local_host", "{}", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: command ping_local_host missing required key addr"},
      {"ping_local_host", R"({"addr":null})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: null, expected a string"},
      {"ping_local_host", R"({"addr":5})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: integer `5`, expected a string"},
      {"ping_local_host", R"({"addr":-7})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: integer `-7`, expected a string"},
      {"ping_local_host", R"({"addr":18446744073709551615})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: integer `18446744073709551615`, expected a "
       "string"},
      {"ping_local_host", R"({"addr":1.5})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: floating point `1.5`, expected a string"},
      {"ping_local_host", R"({"addr":2.0})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: floating point `2.0`, expected a string"},
      {"ping_local_host", R"({"addr":1e20})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: floating point `100000000000000000000.0`, "
       "expected a string"},
      {"ping_local_host", R"({"addr":true})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: boolean `true`, expected a string"},
      {"ping_local_host", R"({"addr":[1]})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: sequence, expected a string"},
      {"ping_local_host", R"({"addr":{}})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: invalid type: map, expected a string"},
      {"ping_local_host", R"({"Addr":"10.0.0.1"})", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: command ping_local_host missing required key addr"},
      {"ping_local_host", R"(["10.0.0.1"])", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: command ping_local_host missing required key addr"},
      {"ping_local_host", "null", Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: command ping_local_host missing required key addr"},
      {"ping_local_host", nullptr, Kind::text, "addr",
       "invalid args `addr` for command `ping_local_host`: command ping_local_host expected a value for key addr but "
       "the IPC call used a bytes payload"},
      {"ping_local_host", R"({"addr":" 10.0.0.1 ","x":1})", Kind::text, "addr", nullptr},
      {"set_hide_dock_icon", R"({"hide":"true"})", Kind::boolean, "hide",
       "invalid args `hide` for command `set_hide_dock_icon`: invalid type: string \"true\", expected a boolean"},
      {"set_hide_dock_icon", R"({"hide":0})", Kind::boolean, "hide",
       "invalid args `hide` for command `set_hide_dock_icon`: invalid type: integer `0`, expected a boolean"},
      {"set_hide_dock_icon", R"({"hide":null})", Kind::boolean, "hide",
       "invalid args `hide` for command `set_hide_dock_icon`: invalid type: null, expected a boolean"},
      {"set_launch_at_login", "{}", Kind::boolean, "enabled",
       "invalid args `enabled` for command `set_launch_at_login`: command set_launch_at_login missing required key "
       "enabled"},
      {"set_launch_at_login", nullptr, Kind::boolean, "enabled",
       "invalid args `enabled` for command `set_launch_at_login`: command set_launch_at_login expected a value for key "
       "enabled but the IPC call used a bytes payload"},
      {"set_launch_at_login", R"({"enabled":false})", Kind::boolean, "enabled", nullptr},
      {"update_tray_summary", R"({"summary":"say \"hi\"\n\\ \u0001"})", Kind::boolean, "summary",
       "invalid args `summary` for command `update_tray_summary`: invalid type: string \"say \\\"hi\\\"\\n\\\\ "
       "\\u{1}\", expected a boolean"},
      {"set_window_theme", "{}", Kind::optional_text, "pref", nullptr},
      {"set_window_theme", R"({"pref":null})", Kind::optional_text, "pref", nullptr},
      {"set_window_theme", R"({"pref":3})", Kind::optional_text, "pref",
       "invalid args `pref` for command `set_window_theme`: invalid type: integer `3`, expected a string"},
      {"set_window_theme", "[]", Kind::optional_text, "pref", nullptr},
      {"set_window_theme", nullptr, Kind::optional_text, "pref",
       "invalid args `pref` for command `set_window_theme`: command set_window_theme expected a value for key pref "
       "but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto got = read(c);
    if (c.rejection == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.command << " " << (c.payload ? c.payload : "bytes") << ": "
                                    << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(accepted)"), c.rejection) << c.command << " " << (c.payload ? c.payload : "bytes");
    }
  }
}

TEST(CallArgs, ValuesReachTheCallerAsSent) {
  Json json = Json::parse(R"({"addr":"  10.0.0.1\n","hide":false,"pref":" Dark "})");
  CallArgs args{"x", &json};
  EXPECT_EQ(required_text(args, "addr").value(), "  10.0.0.1\n");
  EXPECT_FALSE(required_bool(args, "hide").value());
  EXPECT_EQ(optional_text(args, "pref").value(), std::optional<std::string>(" Dark "));
  EXPECT_EQ(optional_text(args, "absent").value(), std::nullopt);
}

}  // namespace
}  // namespace cv::shell
