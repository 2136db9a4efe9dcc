#include "diag/activity_log.h"

#include <fstream>
#include <mutex>
#include <system_error>

#include "common/text.h"
#include "diag/redact.h"
#include "platform/paths.h"

namespace cv::diag {
namespace {

// Serialises every write to the log file within the process. Without it two
// appends could interleave their bytes, and two threads that both saw the
// file over the limit would both rotate it, the second wiping the first's
// record. Never taken while the diagnostics lock is held, and that lock is
// never taken while this one is held.
std::mutex& log_file_mutex() {
  static std::mutex* const mu = new std::mutex();
  return *mu;
}

void overwrite(const std::filesystem::path& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return;
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void append_to_log_file(const DiagEntry& entry) {
  const auto path = log_file_path();
  if (!path) return;
  const std::string record = format_log_record(entry);

  std::lock_guard lock(log_file_mutex());
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  const std::uintmax_t size = std::filesystem::file_size(*path, ec);
  if (!ec && size > kLogFileLimitBytes) overwrite(*path, rotation_line());
  std::ofstream f(*path, std::ios::binary | std::ios::app);
  if (!f) return;
  f.write(record.data(), static_cast<std::streamsize>(record.size()));
}

}  // namespace

std::string format_log_record(const DiagEntry& entry) {
  std::string out = std::to_string(entry.ts_ms);
  out += " [+";
  out += std::to_string(entry.uptime_sec);
  out += "s] [";
  out += entry.level;
  out += "] [";
  out += entry.category;
  out += "] ";
  out += entry.msg;
  out += '\n';
  return out;
}

std::string rotation_line() { return "[rotated log exceeding " + std::to_string(kLogFileLimitBytes) + " bytes]\n"; }

std::optional<std::filesystem::path> log_file_path() {
  auto dir = platform::data_dir();
  if (!dir) return std::nullopt;
  return *dir / kLogFileName;
}

void diag_log(std::string_view category, std::string_view level, std::string_view msg) {
  DiagEntry entry;
  entry.category = std::string(category);
  entry.level = std::string(level);
  entry.msg = redact_secrets(trim_ws(msg));
  entry.ts_ms = now_ms();
  {
    DiagStateLock state = lock_diag_state();
    entry.uptime_sec = state->uptime_sec();
    state->logs.push_back(entry);
  }
  try {
    append_to_log_file(entry);
  } catch (...) {
    // Failures of the file work (allocation included) never reach callers.
  }
}

void relay_log(std::string_view level, std::string_view msg) { diag_log(kCategoryRelay, level, msg); }

void relay_log_info(std::string_view msg) { diag_log(kCategoryRelay, kLevelInfo, msg); }

void empty_activity_log() {
  lock_diag_state()->logs.clear();
  const auto path = log_file_path();
  if (!path) return;
  try {
    std::lock_guard lock(log_file_mutex());
    overwrite(*path, std::string());
  } catch (...) {
    // As for appends: file failures are ignored.
  }
}

}  // namespace cv::diag
