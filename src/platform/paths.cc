#include "platform/paths.h"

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
  auto profile = profile_dir();
  if (!profile) return std::nullopt;
  return *profile / kDataFolderName;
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
