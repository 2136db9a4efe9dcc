// The activity log: one call for every native subsystem, kept in memory in
// DiagState and appended to `durudadaz.log` in the data folder.
//
// Every message is trimmed (Unicode White_Space at both ends), cut to a
// fixed length, redacted and written with its control characters escaped
// before it is stored: a message carries text from outside (page arguments,
// tool output, server messages), and none of it may forge a record or keep
// an unbounded amount of memory. The in-memory entry is made under the
// diagnostics lock; the file is written after that lock is released, under
// a file lock of its own, so that records from concurrent callers never
// interleave and an oversized file is rotated once. The order of two
// concurrent records in the file may still differ from their order in
// memory. The file is opened without following a link and only when it is a
// regular file. File errors are ignored: the entry still stands in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "diag/diag_state.h"

namespace cv::diag {

inline constexpr std::string_view kLevelInfo = "info";
inline constexpr std::string_view kLevelWarn = "warn";
inline constexpr std::string_view kLevelError = "error";

inline constexpr std::string_view kCategoryRelay = "relay";
inline constexpr std::string_view kCategoryLan = "lan";
inline constexpr std::string_view kCategoryPing = "ping";
inline constexpr std::string_view kCategoryPrefs = "prefs";

inline constexpr const char* kLogFileName = "durudadaz.log";
// A file larger than this is replaced by the rotation line before the next
// record is appended; a file of exactly this size is appended to.
inline constexpr std::uintmax_t kLogFileLimitBytes = 262144;

// Messages longer than this many characters are cut there and end with the
// marker, in memory and in the file.
inline constexpr std::size_t kLogMessageMaxChars = 1024;
inline constexpr std::string_view kLogMessageCutMarker = "\u2026[truncated]";

// What an entry keeps of `msg`: trimmed, cut to kLogMessageMaxChars
// characters, redacted, control characters escaped (escape_controls), and
// kLogMessageCutMarker when it was cut. One entry is one line of the file.
std::string log_message_text(std::string_view msg);

// Adds one entry (category, level, message) to the activity log and its
// file. Never fails, never throws. Any thread; must not be called while
// holding the lock of lock_diag_state().
void diag_log(std::string_view category, std::string_view level, std::string_view msg);

// diag_log with category "relay".
void relay_log(std::string_view level, std::string_view msg);
// diag_log with category "relay" and level "info".
void relay_log_info(std::string_view msg);

// `durudadaz.log` in the data folder; nothing without a profile folder.
std::optional<std::filesystem::path> log_file_path();

// Empties the activity log in memory (trace, last scan and start instant
// stay), then overwrites the log file with nothing so that it exists and is
// empty. Nothing is logged and no rotation line is written; a missing folder
// or any other file error is ignored. Blocks on file work: call from the
// blocking pool. Must not be called while holding lock_diag_state().
void empty_activity_log();

// "{ts_ms} [+{uptime_sec}s] [{level}] [{category}] {msg}\n"
std::string format_log_record(const DiagEntry& entry);

// "[rotated log exceeding 262144 bytes]\n"
std::string rotation_line();

}  // namespace cv::diag
