// The two desktop preferences, their file and the payload that tells the
// page about them.
//
// The file `durudadaz-prefs.json` lives in the data folder. It is read once
// at start-up (load_prefs) and afterwards only written (save_prefs); the
// values in memory are the ones in use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace cv::shell {

inline constexpr std::string_view kPrefsFileName = "durudadaz-prefs.json";
// The file the writer makes is under 60 bytes; anything larger than this is
// not a preferences file.
inline constexpr std::size_t kPrefsFileMaxBytes = 65536;
// The only value of DesktopPrefsPayload's `platform`.
inline constexpr std::string_view kPrefsPlatform = "windows";
inline constexpr std::string_view kDesktopPrefsChangedEvent = "desktop-prefs-changed";

struct DurudadazPrefs {
  // When the window is hidden, it also leaves the taskbar.
  bool hide_dock_icon = false;
  // The program is listed to start when the user signs in.
  bool launch_at_login = false;

  bool operator==(const DurudadazPrefs&) const = default;
};

// Reads the file's text. An object may name either flag (other members are
// skipped); an array gives up to two flags in order. Every flag must be the
// literal true or false. Anything invalid (not UTF-8, not JSON, a byte-order
// mark, trailing text, a key named twice, a third array element, a wrong
// type) gives both flags false, never a mix.
DurudadazPrefs parse_prefs(std::string_view text);

// The exact bytes save_prefs writes:
// "{\n  \"hide_dock_icon\": B,\n  \"launch_at_login\": B\n}" (no final line feed).
std::string format_prefs(const DurudadazPrefs& prefs);

// `<data folder>/durudadaz-prefs.json`; nothing without a profile folder.
std::optional<std::filesystem::path> prefs_path();

// Reads the file; never fails. Defaults when there is no path, no file, a
// read error or an invalid file; an invalid file is left as it is. Only a
// regular file of at most kPrefsFileMaxBytes is read, without following a
// link or waiting on a FIFO; anything else in its place reads as no file and
// leaves a "prefs" line in the activity log.
DurudadazPrefs load_prefs();

// Writes the file, creating its folder: a fresh temporary file beside it,
// renamed over it (platform::replace_file), so a link in its place is
// replaced rather than followed. Failures are ignored: the caller's values
// in memory stay in use.
void save_prefs(const DurudadazPrefs& prefs);

// The preferences in use, registered as managed state. Every reader and
// writer holds `mutex` while it copies or assigns the flags, and while it
// writes the file (so two writers cannot interleave their files); never
// while it holds another lock.
struct PrefsState {
  explicit PrefsState(DurudadazPrefs initial) : prefs(initial) {}

  std::mutex mutex;
  DurudadazPrefs prefs;

  DurudadazPrefs snapshot();
};

// What the page receives: the reply of the three preference commands and
// the payload of "desktop-prefs-changed".
struct DesktopPrefsPayload {
  bool hide_dock_icon = false;
  bool launch_at_login = false;
  std::string platform = std::string(kPrefsPlatform);

  static DesktopPrefsPayload from(const DurudadazPrefs& prefs);
  // A generic object, so the keys go out sorted:
  // {"hide_dock_icon":false,"launch_at_login":true,"platform":"windows"}.
  Json to_json() const;
};

}  // namespace cv::shell
