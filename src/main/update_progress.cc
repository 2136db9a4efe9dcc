#include "main/update_progress.h"

#include <algorithm>

namespace cv::shell {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

}  // namespace

Json UpdateProgress::opening() const {
  return Json{{"stage", "downloading"}, {"downloaded", 0}, {"percent", 0}, {"total", nullptr}, {"version", version_}};
}

std::optional<Json> UpdateProgress::on_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
  downloaded_ = saturating_add(downloaded_, length);
  Json percent = nullptr;
  if (total && *total > 0) {
    const auto value =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(saturating_mul(downloaded_, 100) / *total, 100));
    if (value == last_percent_) return std::nullopt;
    last_percent_ = value;
    percent = value;
  } else if (downloaded_ - std::min(downloaded_, at_last_event_) < kProgressStepBytes) {
    return std::nullopt;
  }
  at_last_event_ = downloaded_;
  return Json{{"stage", "downloading"},
              {"downloaded", downloaded_},
              {"percent", percent},
              {"total", total ? Json(*total) : Json(nullptr)},
              {"version", version_}};
}

Json UpdateProgress::final_stage(const char* stage) const {
  return Json{{"stage", stage}, {"percent", 100}, {"version", version_}};
}

}  // namespace cv::shell
