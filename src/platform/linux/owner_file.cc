#include "platform/owner_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "common/error_text.h"
#include "platform/linux/unique_fd.h"

namespace cv::platform {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr std::size_t kReadChunk = 16384;

Error file_error(std::string_view what, const std::filesystem::path& path, int code) {
  return Error(std::string(what) + " " + path.string() + ": " + os_error_text(code));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string random_suffix() {
  std::random_device rd;
  return std::to_string(rd()) + std::to_string(rd());
}

}  // namespace

Result<std::string> read_file_no_follow(const std::filesystem::path& path, std::size_t max_bytes) {
  detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return file_error("cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_error("cannot read", path, errno);
  if (!S_ISREG(st.st_mode)) return Error("not a regular file: " + path.string());
  std::string out;
  char buf[kReadChunk];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_error("cannot read", path, errno);
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return Error("file too large: " + path.string());
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Status write_owner_only_file(const std::filesystem::path& path, std::string_view content) {
  auto tmp = path;
  tmp += ".tmp-" + random_suffix();
  detail::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
  if (!fd.valid()) return file_error("cannot create", tmp, errno);
  // The umask may have narrowed the mode further; never wider than 0600.
  const bool written = ::fchmod(fd.get(), kOwnerOnly) == 0 && write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
  const int write_errno = errno;
  fd.reset();
  if (!written) {
    ::unlink(tmp.c_str());
    return file_error("cannot write", tmp, write_errno);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(tmp.c_str());
    return file_error("cannot replace", path, rename_errno);
  }
  return {};
}

}  // namespace cv::platform
