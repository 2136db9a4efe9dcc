#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/error_text.h"
#include "common/text.h"
#include "platform/linux/unique_fd.h"

namespace cv::platform {
namespace {

using detail::UniqueFd;

// Owner read and write: the files in the profile folder are the user's own.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// Fresh names tried before giving up; a clash needs someone to guess 64
// random bits.
constexpr int kTemporaryNameAttempts = 8;
constexpr std::size_t kRandomNameBytes = 8;
// Reads go in pieces of this size, so a cap far above the real size costs
// nothing up front.
constexpr std::size_t kReadChunkBytes = 16384;

// O_NOFOLLOW: a link in place of the file fails with ELOOP. O_NONBLOCK: a
// FIFO or a device answers at once instead of waiting for a peer.
constexpr int kNoFollowFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The system's own text, as every operating-system failure reaches a reply.
Error os_error(int code) { return Error(os_error_text(code)); }

Error not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return Error("not a regular file (a folder)");
  if (S_ISFIFO(mode)) return Error("not a regular file (a FIFO)");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Error("not a regular file (a device)");
  return Error("not a regular file");
}

// The descriptor when it names a regular file. `missing` (when given) tells
// that nothing is at `path`.
Result<UniqueFd> open_regular(const std::filesystem::path& path, int flags, mode_t create_mode,
                              bool* missing = nullptr) {
  UniqueFd fd(::open(path.c_str(), flags | kNoFollowFlags, create_mode));
  if (!fd.valid()) {
    const int code = errno;
    if (missing) *missing = code == ENOENT;
    if (code == ELOOP) return Error("not a regular file (a link)");
    // A FIFO without a reader refuses a non-blocking open for writing.
    if (code == ENXIO) return Error("not a regular file");
    return os_error(code);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
  return fd;
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> random_suffix() {
  unsigned char bytes[kRandomNameBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    got += static_cast<std::size_t>(n);
  }
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace

Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  bool missing = false;
  auto fd = open_regular(path, O_RDONLY, 0, &missing);
  if (!fd) {
    if (missing) return std::optional<std::string>();
    return fd.error();
  }
  std::string out;
  char chunk[kReadChunkBytes];
  while (true) {
    const ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) {
      return Error("larger than " + std::to_string(max_bytes) + " bytes");
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(out));
}

Status replace_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path tmp;
  UniqueFd fd;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !fd.valid(); ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return suffix.error();
    tmp = path;
    tmp += "." + *suffix + ".tmp";
    // O_EXCL with O_CREAT also refuses a link of that name, dangling or not.
    fd = UniqueFd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    const int code = errno;
    if (!fd.valid() && code != EEXIST) return os_error(code);
  }
  if (!fd.valid()) return os_error(EEXIST);
  Status written = write_all(fd.get(), content);
  fd.reset();
  if (written && ::rename(tmp.c_str(), path.c_str()) != 0) written = os_error(errno);
  if (!written) ::unlink(tmp.c_str());
  return written;
}

struct AppendFile::Handle {
  UniqueFd fd;
};

AppendFile::AppendFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;
AppendFile::~AppendFile() = default;

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  auto fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, kOwnerOnly);
  if (!fd) return fd.error();
  return AppendFile(std::make_unique<Handle>(Handle{std::move(*fd)}));
}

Result<std::uintmax_t> AppendFile::size() const {
  struct stat st {};
  if (::fstat(handle_->fd.get(), &st) != 0) return os_error(errno);
  return static_cast<std::uintmax_t>(st.st_size);
}

Status AppendFile::truncate() {
  if (::ftruncate(handle_->fd.get(), 0) != 0) return os_error(errno);
  return {};
}

Status AppendFile::append(std::string_view data) { return write_all(handle_->fd.get(), data); }

}  // namespace cv::platform
