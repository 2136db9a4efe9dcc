#include "relay/relay_config.h"

#include <array>
#include <mutex>
#include <system_error>

#include "common/json.h"
#include "common/text.h"
#include "platform/data_protection.h"
#include "platform/owner_file.h"
#include "platform/paths.h"

namespace cv::relay {
namespace {

struct Field {
  std::string_view key;
  std::string RelayConfig::*member;
};

constexpr std::array<Field, 5> kFields{{
    {"server_url", &RelayConfig::server_url},
    {"device_id", &RelayConfig::device_id},
    {"device_token", &RelayConfig::device_token},
    {"site_id", &RelayConfig::site_id},
    {"device_name", &RelayConfig::device_name},
}};

std::optional<RelayConfig> from_object(const Json& doc) {
  RelayConfig config;
  std::array<bool, kFields.size()> seen{};
  for (const auto& [key, value] : doc.items()) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (key != kFields[i].key) continue;
      if (!value.is_string()) return std::nullopt;
      config.*kFields[i].member = value.get<std::string>();
      seen[i] = true;
    }
  }
  for (bool s : seen) {
    if (!s) return std::nullopt;
  }
  return config;
}

std::optional<RelayConfig> from_array(const Json& doc) {
  if (doc.size() != kFields.size()) return std::nullopt;
  RelayConfig config;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!doc[i].is_string()) return std::nullopt;
    config.*kFields[i].member = doc[i].get<std::string>();
  }
  return config;
}

std::mutex& file_mutex() {
  static std::mutex mu;
  return mu;
}

Status save_locked(const RelayConfig& config) {
  auto path = relay_config_path();
  if (!path) return Error("no profile folder for the relay enrollment");
  if (!platform::make_data_dir()) return Error("the data folder cannot be used for the relay enrollment");
  auto sealed = platform::protect_for_user(config.device_token);
  if (!sealed) return Error("device token cannot be protected: " + sealed.message());
  RelayConfig stored = config;
  stored.device_token = std::string(kProtectedTokenMark) + *sealed;
  return platform::write_owner_only_file(*path, format_relay_config(stored));
}

void delete_locked() {
  auto path = relay_config_path();
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::remove(*path, ec) || ec != std::errc::permission_denied) return;
  // A write-protected file: make it writable for its owner and try once more.
  std::filesystem::permissions(*path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  std::filesystem::remove(*path, ec);
}

std::string open_stored_token(const std::string& stored) {
  if (!stored.starts_with(kProtectedTokenMark)) return stored;
  auto clear = platform::unprotect_for_user(std::string_view(stored).substr(kProtectedTokenMark.size()));
  return clear ? std::move(*clear) : std::string();
}

}  // namespace

std::optional<std::filesystem::path> relay_config_path() {
  auto dir = platform::data_dir();
  if (!dir) return std::nullopt;
  return *dir / kRelayConfigFileName;
}

std::optional<RelayConfig> parse_relay_config(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // The strict reader refuses a member named twice and anything but white
  // space after the value.
  auto doc = parse_strict(text);
  if (!doc) return std::nullopt;
  if (doc->is_object()) return from_object(*doc);
  if (doc->is_array()) return from_array(*doc);
  return std::nullopt;
}

std::string format_relay_config(const RelayConfig& stored) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (i > 0) out += ",\n";
    out += "  ";
    out += json_quote(kFields[i].key);
    out += ": ";
    out += json_quote(stored.*kFields[i].member);
  }
  out += "\n}";
  return out;
}

std::optional<RelayConfig> load_relay_config() {
  auto path = relay_config_path();
  if (!path) return std::nullopt;
  auto text = platform::read_file_no_follow(*path, kMaxRelayConfigBytes);
  if (!text) return std::nullopt;
  auto config = parse_relay_config(*text);
  if (!config) return std::nullopt;
  config->device_token = open_stored_token(config->device_token);
  return config;
}

Status save_relay_config(const RelayConfig& config) {
  std::lock_guard lock(file_mutex());
  return save_locked(config);
}

void delete_relay_config() {
  std::lock_guard lock(file_mutex());
  delete_locked();
}

Status save_relay_config_if(const RelayConfig& config, const std::function<bool()>& still_wanted) {
  std::lock_guard lock(file_mutex());
  if (!still_wanted()) return Error("relay run was superseded; enrollment not saved");
  return save_locked(config);
}

bool delete_relay_config_if(const std::function<bool()>& still_wanted) {
  std::lock_guard lock(file_mutex());
  if (!still_wanted()) return false;
  delete_locked();
  return true;
}

}  // namespace cv::relay
