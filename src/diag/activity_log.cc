#include "diag/activity_log.h"

#include <mutex>

#include "common/text.h"
#include "diag/redact.h"
#include "platform/files.h"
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

// The log file is opened without following a link and only when it is a
// regular file: a link planted in its place is never written through, and
// neither the rotation nor the clearing can cut another file.
void append_to_log_file(const DiagEntry& entry) {
  const auto path = log_file_path();
  if (!path) return;
  const std::string record = format_log_record(entry);

  std::lock_guard lock(log_file_mutex());
  if (!platform::make_data_dir()) return;
  auto file = platform::AppendFile::open(*path);
  if (!file) return;
  auto size = file->size();
  if (size && *size > kLogFileLimitBytes && file->truncate()) (void)file->append(rotation_line());
  (void)file->append(record);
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

std::string log_message_text(std::string_view msg) {
  const std::string trimmed = trim_ws(msg);
  // Cut before masking, so that a huge message costs no more than a short
  // one; a secret cut in two is masked as far as it goes. The marker comes
  // after the masking: it must not read as part of a value.
  std::string text = take_code_points(trimmed, kLogMessageMaxChars);
  const bool cut = text.size() < trimmed.size();
  text = escape_controls(redact_secrets(text));
  if (cut) text += kLogMessageCutMarker;
  return text;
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
  entry.msg = log_message_text(msg);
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
    // Created when missing, so that an emptied log exists; a link or any
    // other kind of file in its place is left alone.
    if (auto file = platform::AppendFile::open(*path)) (void)file->truncate();
  } catch (...) {
    // As for appends: file failures are ignored.
  }
}

}  // namespace cv::diag
