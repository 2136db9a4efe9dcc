#include "platform/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "common/error_text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace cv::platform {
namespace {

class XdgAutostart final : public Autostart {
 public:
  Status add(const std::filesystem::path& program) override {
    auto path = autostart_entry_path();
    if (!path) return Error("no profile folder for the autostart entry");
    auto text = autostart_entry_text(program.native());
    if (!text) return text.error();
    std::lock_guard lock(mu_);
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return Error(os_error_text(ec.value()));
    // Written beside the entry and renamed over it, so a session that starts
    // meanwhile never reads half an entry, and a link planted at either name
    // is never written through.
    return replace_file(*path, *text);
  }

  Status remove() override {
    // Without a profile folder there is no entry of ours to remove.
    auto path = autostart_entry_path();
    if (!path) return {};
    std::lock_guard lock(mu_);
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return Error(os_error_text(ec.value()));
    return {};
  }

 private:
  std::mutex mu_;
};

}  // namespace

Autostart& system_autostart() {
  static XdgAutostart instance;
  return instance;
}

std::optional<std::filesystem::path> autostart_entry_path() {
  auto home = profile_dir();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart" / (std::string(kAutostartName) + ".desktop");
}

}  // namespace cv::platform
