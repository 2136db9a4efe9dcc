// A text frame from the relay server, handled as the connection loop hands
// it on: what each message type does to the run, its status and the saved
// enrollment, and the command_result a command gets. The LAN work behind
// the actions is replaced by workers that answer what they were given.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diag/redact.h"
#include "fuzz_input.h"
#include "platform/paths.h"
#include "relay/relay_config.h"
#include "relay/relay_messages.h"
#include "relay/relay_protocol.h"

namespace {

using cv::Json;
namespace relay = cv::relay;

constexpr const char* kKeptId = "kept-id";
constexpr const char* kKeptToken = "cv_dev_kept";
constexpr const char* kEnrollToken = "cv_enr_kept";
constexpr const char* kUntouched = "untouched";

// The member as the protocol reads it: its text when it is a string.
std::optional<std::string> text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Every worker answers with the name of its work and what it was handed.
Json echo(const char* work, std::initializer_list<std::string_view> args) {
  Json out = Json::object();
  out["work"] = work;
  Json list = Json::array();
  for (std::string_view a : args) list.push_back(std::string(a));
  out["args"] = std::move(list);
  return out;
}

const relay::RelayWorkers& echo_workers() {
  static const relay::RelayWorkers workers{
      [] { return echo("scan", {}); },
      [](std::string_view mac) { return echo("wake", {mac}); },
      [](std::string_view addr) { return echo("ping", {addr}); },
      [](std::string_view addr, std::string_view name, std::string_view vendor) {
        return echo("fingerprint", {addr, name, vendor});
      },
  };
  return workers;
}

// What an action's parameters must read as: the top-level texts, else "".
Json expected_result(const std::string& action, const Json& msg) {
  auto param = [&msg](const char* key) { return text_of(msg, key).value_or(""); };
  if (action == "ping") return Json{{"ok", true}, {"pong", true}};
  if (action == "relay_scan") return echo("scan", {});
  if (action == "relay_wol") return echo("wake", {param("mac")});
  if (action == "relay_ping") return echo("ping", {param("addr")});
  if (action == "relay_fingerprint") return echo("fingerprint", {param("addr"), param("name"), param("vendor")});
  return Json{{"error", "Unsupported desktop relay action: " + action}, {"ok", false}};
}

struct World {
  World() {
    char pattern[] = "/tmp/cv-fuzz-relay-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    profile.emplace(std::filesystem::path(pattern));
    env->run_action = [](std::string_view action, const Json& message) {
      return relay::run_relay_action(action, message, echo_workers());
    };
  }
  std::optional<cv::platform::ScopedProfileOverride> profile;
  std::shared_ptr<relay::RelayEnv> env = std::make_shared<relay::RelayEnv>();
  std::shared_ptr<relay::SharedRelayState> state = std::make_shared<relay::SharedRelayState>();
  std::shared_ptr<relay::AppHandleSlot> slot = std::make_shared<relay::AppHandleSlot>();
  cv::rt::WatchSender<std::uint64_t> generation{1};
};

World& world() {
  static World* w = new World();
  return *w;
}

}  // namespace

// The handler hands work to the runtime's threads, which free some of it
// after the input has returned: libFuzzer would count that as a possible
// leak and scan the whole heap after every input (a hundred inputs a second
// instead of thousands). Its per-input leak check is off for this target
// unless asked for on the command line; the relay's unit tests run under
// LeakSanitizer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char no_leak_check[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  // Right after the program name: a later flag of the caller's wins.
  args.insert(args.begin() + 1, no_leak_check);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  const std::string text(cv::fuzz::as_text(data, size));

  relay::delete_relay_config();
  {
    std::lock_guard lock(w.state->mutex);
    w.state->state = relay::RelayState{};
    w.state->state.generation = 1;
    w.state->state.running = true;
    w.state->state.device_id = kUntouched;
    w.state->state.last_error = kUntouched;
  }
  relay::RelayRun run{relay::RelayConfig{"https://s", kKeptId, kKeptToken, "home", "PC"},
                      kEnrollToken,
                      w.generation.subscribe(),
                      w.state,
                      w.slot,
                      1,
                      w.env};
  relay::RelayConnection conn{false, std::make_shared<relay::Outbox>(relay::kRelayOutboxCapacity)};
  auto ends = cv::rt::block_on(relay::handle_relay_message(text, run, conn));
  CV_FUZZ_CHECK(ends.ok());

  // The type as the protocol reads it; anything else is no message.
  auto parsed = cv::parse_lenient(text);
  const bool object = parsed && parsed->is_object();
  const std::string type = object ? text_of(*parsed, "type").value_or("") : "";
  const Json msg = object ? *parsed : Json();
  const relay::RelayState after = [&] {
    std::lock_guard lock(w.state->mutex);
    return w.state->state;
  }();

  // Only the literal false in a config_update ends the run.
  const bool stops = type == "config_update" && msg.contains("is_site_relay") && msg["is_site_relay"] == false;
  CV_FUZZ_CHECK(*ends == stops);
  CV_FUZZ_CHECK(conn.registered == (type == "registered"));

  if (type == "registered") {
    std::string id = kKeptId;
    if (msg.contains("id")) {
      id = text_of(msg, "id").value_or(id);
    } else {
      id = text_of(msg, "device_id").value_or(id);
    }
    CV_FUZZ_CHECK(run.config.device_id == id);
    CV_FUZZ_CHECK(after.connected && after.device_id == id && after.last_error.empty());
    const std::string token = text_of(msg, "device_token").value_or("");
    if (token.empty()) {
      CV_FUZZ_CHECK(run.config.device_token == kKeptToken && run.enroll_token == kEnrollToken);
      CV_FUZZ_CHECK(!relay::load_relay_config());
    } else {
      CV_FUZZ_CHECK(run.config.device_token == token && run.enroll_token.empty());
      // The enrollment saved (its token sealed) reads back as the run holds it.
      auto saved = relay::load_relay_config();
      CV_FUZZ_CHECK(saved && *saved == run.config);
    }
    return 0;
  }
  // No other message changes the run's enrollment.
  CV_FUZZ_CHECK(run.config.device_id == kKeptId && run.config.device_token == kKeptToken);

  if (type == "error") {
    const std::string message = text_of(msg, "message").value_or("Relay registration rejected");
    CV_FUZZ_CHECK(!after.connected && after.running);
    CV_FUZZ_CHECK(after.last_error == cv::diag::redact_secrets(message));
  } else if (type == "command") {
    auto reply = cv::rt::block_on(conn.outbox->receive());
    CV_FUZZ_CHECK(reply.ok() && reply->has_value());
    // Written compact with sorted keys: read back and written again, the same bytes.
    auto read = cv::parse_strict(**reply);
    CV_FUZZ_CHECK(read && read->is_object() && cv::json_compact(*read) == **reply);
    const std::string action = text_of(msg, "action").value_or("");
    Json expected = relay::build_command_result(text_of(msg, "req_id").value_or(""), expected_result(action, msg));
    CV_FUZZ_CHECK(*read == expected);
  } else if (stops) {
    CV_FUZZ_CHECK(!after.running && !after.connected && after.last_error.empty());
  } else {
    // Ignored without a trace.
    CV_FUZZ_CHECK(after.running && !after.connected && after.last_error == kUntouched);
    CV_FUZZ_CHECK(after.device_id == kUntouched);
  }
  if (type != "command") CV_FUZZ_CHECK(!conn.outbox->try_receive());
  return 0;
}
