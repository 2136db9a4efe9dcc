// Starting the program when the user signs in.
//
// Autostart is the seam; system_autostart() keeps the entry as an XDG
// autostart file, `<profile>/.config/autostart/corvantis.desktop`. The
// Windows form, a value under the current user's Run key written and
// deleted by the `reg` tool, is kept as data beside it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/program_path.h"

namespace cv::platform {

// The name of the entry: the Run value's name, the desktop file's stem.
inline constexpr std::string_view kAutostartName = "corvantis";
inline constexpr std::string_view kWindowsRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// `reg add <Run> /v corvantis /t REG_SZ /d "<program>" /f`, one argument
// each; the path is enclosed in double quotes so the value keeps them.
std::vector<std::string> windows_autostart_add_argv(std::string_view program);
// `reg delete <Run> /v corvantis /f`.
std::vector<std::string> windows_autostart_delete_argv();

class Autostart {
 public:
  virtual ~Autostart() = default;
  // Lists `program` to start at sign-in, replacing an earlier entry. The
  // error says why the entry could not be written.
  virtual Status add(const std::filesystem::path& program) = 0;
  // Removes the entry. Removing an entry that does not exist succeeds.
  virtual Status remove() = 0;
};

// The real entry; thread-safe.
Autostart& system_autostart();

// `<profile>/.config/autostart/corvantis.desktop`; nothing without a
// profile folder.
std::optional<std::filesystem::path> autostart_entry_path();

// The desktop entry that starts `program`, its Exec line quoted and escaped
// by the desktop-entry rules. An error for a path that is not UTF-8 or holds
// control characters, which no entry can carry faithfully.
Result<std::string> autostart_entry_text(std::string_view program);

// Test double: records each change and fails those it is told to.
class FakeAutostart : public Autostart {
 public:
  struct Call {
    bool add = false;
    std::filesystem::path program;  // add only
  };

  // When set, add() (or remove()) fails with this text and changes nothing.
  void fail_add(std::optional<std::string> error);
  void fail_remove(std::optional<std::string> error);

  std::vector<Call> calls() const;
  // The program the entry currently lists; nothing when there is no entry.
  std::optional<std::filesystem::path> entry() const;

  Status add(const std::filesystem::path& program) override;
  Status remove() override;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> add_error_, remove_error_;
  std::vector<Call> calls_;
  std::optional<std::filesystem::path> entry_;
};

}  // namespace cv::platform
