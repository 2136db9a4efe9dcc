// The "durudadaz-update-progress" events of one install: which pieces of a
// download are announced, and the payloads of each stage.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/json.h"

namespace cv::shell {

inline constexpr std::string_view kUpdateProgressEvent = "durudadaz-update-progress";
// Without an announced size, one event per this many bytes received.
inline constexpr std::uint64_t kProgressStepBytes = 65536;

// The counters of one install. With a known size at most one "downloading"
// event per whole percentage; without one at most one per 64 KiB.
class UpdateProgress {
 public:
  explicit UpdateProgress(std::string version) : version_(std::move(version)) {}

  // stage "downloading", downloaded 0, percent 0, total null.
  Json opening() const;
  // The event for one received piece, or nothing when it is not due.
  std::optional<Json> on_chunk(std::uint64_t length, std::optional<std::uint64_t> total);
  Json installing() const { return final_stage("installing"); }
  Json restarting() const { return final_stage("restarting"); }

 private:
  Json final_stage(const char* stage) const;

  static constexpr std::uint32_t kNoneSent = std::numeric_limits<std::uint32_t>::max();
  std::string version_;
  std::uint64_t downloaded_ = 0;
  std::uint64_t at_last_event_ = 0;
  std::uint32_t last_percent_ = kNoneSent;
};

}  // namespace cv::shell
