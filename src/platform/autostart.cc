#include "platform/autostart.h"

#include "common/text.h"

namespace cv::platform {

std::vector<std::string> windows_autostart_add_argv(std::string_view program) {
  return {"reg",    "add", std::string(kWindowsRunKey),        "/v", std::string(kAutostartName), "/t",
          "REG_SZ", "/d",  "\"" + std::string(program) + "\"", "/f"};
}

std::vector<std::string> windows_autostart_delete_argv() {
  return {"reg", "delete", std::string(kWindowsRunKey), "/v", std::string(kAutostartName), "/f"};
}

Result<std::string> autostart_entry_text(std::string_view program) {
  if (!is_valid_utf8(program)) return Error("the program path is not valid UTF-8");
  // Exec quoting: inside double quotes, " ` $ and \ take a backslash; the
  // value's own string escaping then doubles every backslash; % is the
  // field-code character and is doubled.
  std::string exec = "\"";
  for (char c : program) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return Error("the program path holds a control character");
    switch (c) {
      case '"':
        exec += "\\\\\"";
        break;
      case '`':
        exec += "\\\\`";
        break;
      case '$':
        exec += "\\\\$";
        break;
      case '\\':
        exec += "\\\\\\\\";
        break;
      case '%':
        exec += "%%";
        break;
      default:
        exec += c;
    }
  }
  exec += "\"";
  std::string out = "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Name=corvantis\n";
  out += "Exec=" + exec + "\n";
  out += "Terminal=false\n";
  out += "X-GNOME-Autostart-enabled=true\n";
  return out;
}

void FakeAutostart::fail_add(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  add_error_ = std::move(error);
}

void FakeAutostart::fail_remove(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  remove_error_ = std::move(error);
}

std::vector<FakeAutostart::Call> FakeAutostart::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::optional<std::filesystem::path> FakeAutostart::entry() const {
  std::lock_guard lock(mu_);
  return entry_;
}

Status FakeAutostart::add(const std::filesystem::path& program) {
  std::lock_guard lock(mu_);
  calls_.push_back({true, program});
  if (add_error_) return Error(*add_error_);
  entry_ = program;
  return {};
}

Status FakeAutostart::remove() {
  std::lock_guard lock(mu_);
  calls_.push_back({false, {}});
  if (remove_error_) return Error(*remove_error_);
  entry_.reset();
  return {};
}

}  // namespace cv::platform
