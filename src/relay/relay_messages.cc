#include "relay/relay_messages.h"

#include "common/text.h"

namespace cv::relay {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";
constexpr std::chrono::seconds kMinute{60};

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode_token(std::string_view token) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(token.size());
  for (char ch : token) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string build_relay_ws_url(std::string_view server_url, std::string_view token) {
  std::string base = trim_ws(server_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url;
  if (base.starts_with(kHttps)) {
    url = "wss://" + base.substr(kHttps.size());
  } else if (base.starts_with(kHttp)) {
    url = "ws://" + base.substr(kHttp.size());
  } else {
    url = "wss://" + base;
  }
  url += kAgentPath;
  const std::string trimmed = trim_ws(token);
  if (!trimmed.empty()) url += "?token=" + percent_encode_token(trimmed);
  return url;
}

Json build_register_message(const RelayConfig& config, std::string_view ip, std::string_view hostname) {
  Json msg = Json::object();
  msg["type"] = "register";
  msg["addr"] = ip;
  msg["ip"] = ip;
  msg["arch"] = kRelayArch;
  if (!config.device_id.empty()) msg["device_id"] = config.device_id;
  msg["hostname"] = hostname;
  msg["is_site_relay"] = true;
  msg["mode"] = "agent";
  msg["name"] = config.device_name;
  msg["os"] = kRelayOs;
  msg["role"] = kRelayRole;
  msg["site"] = config.site_id;
  msg["site_id"] = config.site_id;
  msg["version"] = kRelayVersion;
  return msg;
}

Json build_telemetry_message(std::string_view ip, std::chrono::steady_clock::duration run_age) {
  auto minutes = std::chrono::duration_cast<std::chrono::seconds>(run_age) / kMinute;
  if (minutes < 1) minutes = 1;
  Json msg = Json::object();
  msg["type"] = "telemetry";
  msg["addr"] = ip;
  msg["ip"] = ip;
  msg["is_site_relay"] = true;
  msg["uptime"] = std::to_string(minutes) + "m";
  return msg;
}

Json build_command_result(std::string_view req_id, const Json& result) {
  Json msg = Json::object();
  msg["type"] = "command_result";
  msg["req_id"] = req_id;
  if (result.is_object()) {
    for (const auto& [key, value] : result.items()) msg[key] = value;
  }
  return msg;
}

std::optional<std::string> string_member(const Json& message, std::string_view key) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace cv::relay
