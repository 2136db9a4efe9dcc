#include "platform/paths.h"

#include <cstdio>
#include <mutex>

#include "common/text.h"
#include "platform/os_paths.h"

namespace cv::platform {
namespace {

constexpr const char* kDataFolderName = ".corvantis";

struct OverrideSlot {
  std::mutex mu;
  // Outer optional: is an override active; inner: the folder it names.
  std::optional<std::optional<std::filesystem::path>> dir;
};

OverrideSlot& override_slot() {
  static OverrideSlot slot;
  return slot;
}

// The refusal last written to stderr: each one is said once, not at every
// file the program touches.
void report_refusal(const std::string& line) {
  static std::mutex mu;
  static std::string last;
  std::lock_guard lock(mu);
  if (line == last) return;
  last = line;
  std::fprintf(stderr, "corvantis: %s\n", line.c_str());
  std::fflush(stderr);
}

std::optional<std::filesystem::path> data_dir_path() {
  auto profile = profile_dir();
  if (!profile) return std::nullopt;
  return *profile / kDataFolderName;
}

std::string refusal_text(const std::filesystem::path& dir, const std::string& why) {
  return "the data folder " + dir.string() + " " + why + "; nothing is read from or written to it";
}

}  // namespace

std::optional<std::filesystem::path> profile_dir() {
  {
    OverrideSlot& slot = override_slot();
    std::lock_guard lock(slot.mu);
    if (slot.dir) return *slot.dir;
  }
  return detail::os_profile_dir();
}

std::optional<std::filesystem::path> data_dir() {
  auto dir = data_dir_path();
  if (!dir) return std::nullopt;
  if (auto why = detail::data_folder_refusal(*dir)) {
    report_refusal(refusal_text(*dir, *why));
    return std::nullopt;
  }
  return dir;
}

std::optional<std::filesystem::path> make_data_dir() {
  auto dir = data_dir();
  if (!dir) return std::nullopt;
  if (Status made = detail::make_owner_only_folder(*dir); !made) {
    report_refusal(made.message());
    return std::nullopt;
  }
  // Whatever stands there now, made just now or planted since, is checked again.
  if (auto why = detail::data_folder_refusal(*dir)) {
    report_refusal(refusal_text(*dir, *why));
    return std::nullopt;
  }
  return dir;
}

std::optional<std::string> data_dir_refusal() {
  auto dir = data_dir_path();
  if (!dir) return std::nullopt;
  auto why = detail::data_folder_refusal(*dir);
  if (!why) return std::nullopt;
  return refusal_text(*dir, *why);
}

std::string local_device_name() {
  auto name = computer_name();
  if (!name || !is_valid_utf8(*name)) return std::string(kFallbackDeviceName);
  std::string trimmed = trim_ws(*name);
  if (trimmed.empty()) return std::string(kFallbackDeviceName);
  return trimmed;
}

ScopedProfileOverride::ScopedProfileOverride(std::optional<std::filesystem::path> dir) {
  OverrideSlot& slot = override_slot();
  std::lock_guard lock(slot.mu);
  had_previous_ = slot.dir.has_value();
  if (had_previous_) previous_ = *slot.dir;
  slot.dir = std::move(dir);
}

ScopedProfileOverride::~ScopedProfileOverride() {
  OverrideSlot& slot = override_slot();
  std::lock_guard lock(slot.mu);
  if (had_previous_) {
    slot.dir = previous_;
  } else {
    slot.dir.reset();
  }
}

}  // namespace cv::platform
