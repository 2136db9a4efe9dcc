#include "main/prefs.h"

#include "common/text.h"
#include "diag/activity_log.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace cv::shell {
namespace {

constexpr std::string_view kHideKey = "hide_dock_icon";
constexpr std::string_view kLaunchKey = "launch_at_login";
// An array form holds at most the two flags, in field order.
constexpr std::size_t kMaxArrayFlags = 2;

// Only the literals true and false are flags; null, numbers and texts are not.
std::optional<bool> as_flag(const Json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<DurudadazPrefs> read_record(const Json& doc) {
  DurudadazPrefs prefs;
  if (doc.is_object()) {
    for (const auto& [key, value] : doc.items()) {
      if (key != kHideKey && key != kLaunchKey) continue;
      auto flag = as_flag(value);
      if (!flag) return std::nullopt;
      (key == kHideKey ? prefs.hide_dock_icon : prefs.launch_at_login) = *flag;
    }
    return prefs;
  }
  if (doc.is_array()) {
    if (doc.size() > kMaxArrayFlags) return std::nullopt;
    bool* fields[kMaxArrayFlags] = {&prefs.hide_dock_icon, &prefs.launch_at_login};
    for (std::size_t i = 0; i < doc.size(); ++i) {
      auto flag = as_flag(doc[i]);
      if (!flag) return std::nullopt;
      *fields[i] = *flag;
    }
    return prefs;
  }
  return std::nullopt;
}

}  // namespace

DurudadazPrefs parse_prefs(std::string_view text) {
  if (!is_valid_utf8(text)) return {};
  // The strict reader refuses a byte-order mark, a key named twice and
  // anything but JSON white space after the value.
  auto doc = parse_strict(text);
  if (!doc) return {};
  return read_record(*doc).value_or(DurudadazPrefs{});
}

std::string format_prefs(const DurudadazPrefs& prefs) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string out = "{\n  \"";
  out += kHideKey;
  out += "\": ";
  out += flag(prefs.hide_dock_icon);
  out += ",\n  \"";
  out += kLaunchKey;
  out += "\": ";
  out += flag(prefs.launch_at_login);
  out += "\n}";
  return out;
}

std::optional<std::filesystem::path> prefs_path() {
  auto dir = platform::data_dir();
  if (!dir) return std::nullopt;
  return *dir / kPrefsFileName;
}

DurudadazPrefs load_prefs() {
  auto path = prefs_path();
  if (!path) {
    // A data folder that is refused (a link, another user's) is said here,
    // at start-up, where the log of this run begins.
    if (auto why = platform::data_dir_refusal()) diag::diag_log(diag::kCategoryPrefs, diag::kLevelWarn, *why);
    return {};
  }
  auto text = platform::read_regular_file(*path, kPrefsFileMaxBytes);
  if (!text) {
    // Something other than our file stands there (a folder, a FIFO, a link,
    // a device, something huge): read as no file, and say so.
    diag::diag_log(diag::kCategoryPrefs, diag::kLevelWarn,
                   "preferences file not read: " + text.message() + "; defaults in use");
    return {};
  }
  if (!*text) return {};
  return parse_prefs(**text);
}

void save_prefs(const DurudadazPrefs& prefs) {
  auto path = prefs_path();
  if (!path) return;
  if (!platform::make_data_dir()) return;
  // Failures are ignored: the values in memory stay in use and the old file
  // stays whole.
  (void)platform::replace_file(*path, format_prefs(prefs));
}

DurudadazPrefs PrefsState::snapshot() {
  std::lock_guard lock(mutex);
  return prefs;
}

DesktopPrefsPayload DesktopPrefsPayload::from(const DurudadazPrefs& prefs) {
  DesktopPrefsPayload payload;
  payload.hide_dock_icon = prefs.hide_dock_icon;
  payload.launch_at_login = prefs.launch_at_login;
  return payload;
}

Json DesktopPrefsPayload::to_json() const {
  Json out = Json::object();
  out["hide_dock_icon"] = hide_dock_icon;
  out["launch_at_login"] = launch_at_login;
  out["platform"] = platform;
  return out;
}

}  // namespace cv::shell
