#include "platform/program_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error_text.h"
#include "platform/linux/unique_fd.h"

namespace cv::platform {
namespace {

// The mode of a program file whose own mode cannot be read.
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kOwnerAll = 0700;
constexpr mode_t kPermissionBits = 0777;
constexpr const char* kStagingPrefix = ".corvantis-update-";

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status sync_dir(const std::filesystem::path& dir) {
  detail::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Error(last_os_error_text());
  if (::fsync(fd.get()) != 0) return Error(last_os_error_text());
  return {};
}

}  // namespace

Status replace_program_file(const std::filesystem::path& program, std::string_view bytes) {
  const auto dir = program.parent_path();
  // The new file keeps the old one's permissions (never set-id bits), and
  // its owner can always run it.
  struct stat old {};
  const mode_t mode = ::stat(program.c_str(), &old) == 0 ? ((old.st_mode & kPermissionBits) | kOwnerAll) : kProgramMode;
  std::string templ = (dir / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) {
    return Error("cannot make the update folder beside " + program.string() + ": " + last_os_error_text());
  }
  const std::filesystem::path staging(templ);
  const auto staged = staging / program.filename();
  auto fail = [&](std::string what) -> Status {
    ::unlink(staged.c_str());
    ::rmdir(staging.c_str());
    return Error(std::move(what));
  };
  {
    detail::UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!fd.valid()) return fail("cannot write the update: " + last_os_error_text());
    if (auto w = write_all(fd.get(), bytes); !w) return fail("cannot write the update: " + w.message());
    if (::fchmod(fd.get(), mode) != 0) return fail("cannot write the update: " + last_os_error_text());
    if (::fsync(fd.get()) != 0) return fail("cannot write the update: " + last_os_error_text());
  }
  if (::rename(staged.c_str(), program.c_str()) != 0) {
    return fail("cannot put the update in place of " + program.string() + ": " + last_os_error_text());
  }
  ::rmdir(staging.c_str());
  // The rename is durable once the folder is flushed; a failure here leaves
  // the new file in place, so it is not reported.
  (void)sync_dir(dir);
  return {};
}

}  // namespace cv::platform
