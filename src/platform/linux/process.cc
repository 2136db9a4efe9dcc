#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/error_text.h"
#include "common/text.h"
#include "platform/linux/unique_fd.h"
#include "platform/process.h"

extern char** environ;

namespace cv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (old kernels) the child is polled for at this pace.
constexpr std::chrono::milliseconds kExitPollSlice{10};
constexpr std::size_t kReadChunkBytes = 64 * 1024;

using Fd = detail::UniqueFd;

struct PipePair {
  Fd read;
  Fd write;
};

Result<PipePair> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(last_os_error_text());
  return PipePair{Fd(fds[0]), Fd(fds[1])};
}

// Standard input is a socket pair rather than a pipe, so that a child that
// exits without reading gives EPIPE to a send() with MSG_NOSIGNAL instead of
// a SIGPIPE that would end this process.
Result<PipePair> make_stdin_channel() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return make_error(last_os_error_text());
  ::shutdown(fds[0], SHUT_WR);  // the child's end only reads
  return PipePair{Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::uint32_t status_code(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

class SpawnConfig {
 public:
  SpawnConfig() {
    fa_ok_ = ::posix_spawn_file_actions_init(&fa_) == 0;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnConfig() {
    if (fa_ok_) ::posix_spawn_file_actions_destroy(&fa_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnConfig(const SpawnConfig&) = delete;
  SpawnConfig& operator=(const SpawnConfig&) = delete;

  bool ok() const { return fa_ok_ && attr_ok_; }
  posix_spawn_file_actions_t* actions() { return &fa_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t fa_{};
  posix_spawnattr_t attr_{};
  bool fa_ok_ = false;
  bool attr_ok_ = false;
};

// Reads what is available; false once the stream has ended or failed.
bool drain(Fd& fd, std::string& sink) {
  char buf[kReadChunkBytes];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      const std::size_t room = kMaxCapturedBytes - std::min(kMaxCapturedBytes, sink.size());
      sink.append(buf, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    fd.reset();
    return false;
  }
}

// glibc's declaration of pidfd_open lacks C linkage for C++ callers, so the
// call goes through syscall(); -1 (and the polling fallback) where the kernel
// has no pidfds.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int wait_for(pid_t pid, int flags, int& status) {
  while (true) {
    pid_t r = ::waitpid(pid, &status, flags);
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -errno : r;
  }
}

int poll_timeout_ms(Clock::time_point now, std::optional<Clock::time_point> until) {
  if (!until) return -1;
  if (*until <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) override;
};

Result<ProcessOutput> PosixProcessRunner::run(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return make_error(os_error_text(EINVAL));

  PipePair out, err, in;
  if (options.capture) {
    auto o = make_pipe();
    if (!o) return o.error();
    auto e = make_pipe();
    if (!e) return e.error();
    out = std::move(*o);
    err = std::move(*e);
  }
  const bool feed_stdin = !options.stdin_data.empty();
  if (feed_stdin) {
    auto i = make_stdin_channel();
    if (!i) return i.error();
    in = std::move(*i);
  }

  SpawnConfig cfg;
  if (!cfg.ok()) return make_error(os_error_text(ENOMEM));
  auto* fa = cfg.actions();
  int rc = 0;
  // The child's ends: dup2 leaves the copies without close-on-exec.
  if (feed_stdin) {
    rc = rc ? rc : ::posix_spawn_file_actions_adddup2(fa, in.read.get(), STDIN_FILENO);
  } else {
    rc = rc ? rc : ::posix_spawn_file_actions_addopen(fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.capture) {
    rc = rc ? rc : ::posix_spawn_file_actions_adddup2(fa, out.write.get(), STDOUT_FILENO);
    rc = rc ? rc : ::posix_spawn_file_actions_adddup2(fa, err.write.get(), STDERR_FILENO);
  } else {
    rc = rc ? rc : ::posix_spawn_file_actions_addopen(fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    rc = rc ? rc : ::posix_spawn_file_actions_addopen(fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors opened elsewhere without close-on-exec must not leak into
  // the child (nor keep our pipes open in its descendants).
  rc = rc ? rc : ::posix_spawn_file_actions_addclosefrom_np(fa, STDERR_FILENO + 1);

  // Own process group, so that a time-out reaches the child's descendants
  // too; default signal state whatever the calling thread blocks or ignores.
  sigset_t empty_mask, all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  rc = rc ? rc : ::posix_spawnattr_setpgroup(cfg.attr(), 0);
  rc = rc ? rc : ::posix_spawnattr_setsigmask(cfg.attr(), &empty_mask);
  rc = rc ? rc : ::posix_spawnattr_setsigdefault(cfg.attr(), &all_signals);
  rc = rc ? rc
          : ::posix_spawnattr_setflags(cfg.attr(),
                                       POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return make_error(os_error_text(rc));

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));  // NOLINT: posix_spawn's signature
  cargv.push_back(nullptr);

  pid_t pid = -1;
  rc = ::posix_spawnp(&pid, argv[0].c_str(), fa, cfg.attr(), cargv.data(), environ);
  if (rc != 0) return make_error(os_error_text(rc));
  const auto started = Clock::now();

  out.write.reset();
  err.write.reset();
  in.read.reset();
  Fd pidfd(open_pidfd(pid));
  if (out.read.valid()) set_nonblocking(out.read.get());
  if (err.read.valid()) set_nonblocking(err.read.get());
  if (in.write.valid()) set_nonblocking(in.write.get());

  ProcessOutput result;
  std::string out_bytes, err_bytes;
  std::size_t written = 0;
  bool exited = false;
  int status = 0;
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = started + *options.timeout;
  std::optional<Clock::time_point> drain_until;

  auto note_exit = [&](int st) {
    exited = true;
    status = st;
    in.write.reset();
    pidfd.reset();
    drain_until = Clock::now() + kPipeDrainAfterExit;
  };

  while (true) {
    if (exited && !out.read.valid() && !err.read.valid()) break;
    const auto now = Clock::now();
    if (exited && now >= *drain_until) break;
    if (!exited && deadline && now >= *deadline) {
      ::kill(-pid, SIGKILL);
      int st = 0;
      int r = wait_for(pid, 0, st);
      if (r < 0) return make_error(os_error_text(-r));
      result.timed_out = true;
      note_exit(st);
      continue;
    }

    pollfd fds[4];
    nfds_t n = 0;
    int out_i = -1, err_i = -1, in_i = -1, pid_i = -1;
    if (out.read.valid()) {
      out_i = static_cast<int>(n);
      fds[n++] = {out.read.get(), POLLIN, 0};
    }
    if (err.read.valid()) {
      err_i = static_cast<int>(n);
      fds[n++] = {err.read.get(), POLLIN, 0};
    }
    if (in.write.valid()) {
      in_i = static_cast<int>(n);
      fds[n++] = {in.write.get(), POLLOUT, 0};
    }
    if (!exited && pidfd.valid()) {
      pid_i = static_cast<int>(n);
      fds[n++] = {pidfd.get(), POLLIN, 0};
    }
    int wait_ms = poll_timeout_ms(now, exited ? drain_until : deadline);
    if (!exited && !pidfd.valid()) {
      const int slice = static_cast<int>(kExitPollSlice.count());
      wait_ms = wait_ms < 0 ? slice : std::min(wait_ms, slice);
    }
    int pr = ::poll(fds, n, wait_ms);
    if (pr < 0) {
      if (errno == EINTR) continue;
      // Should never happen with valid descriptors; end the child rather
      // than spin.
      ::kill(-pid, SIGKILL);
      int st = 0;
      wait_for(pid, 0, st);
      return make_error(last_os_error_text());
    }
    if (out_i >= 0 && fds[out_i].revents != 0) drain(out.read, out_bytes);
    if (err_i >= 0 && fds[err_i].revents != 0) drain(err.read, err_bytes);
    if (in_i >= 0 && fds[in_i].revents != 0) {
      if ((fds[in_i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        in.write.reset();
      } else {
        const std::string& data = options.stdin_data;
        ssize_t w = ::send(in.write.get(), data.data() + written, data.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) written += static_cast<std::size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || written == data.size()) {
          in.write.reset();  // end of input for the child
        }
      }
    }
    if (!exited && (pid_i >= 0 ? fds[pid_i].revents != 0 : true)) {
      int st = 0;
      int r = wait_for(pid, WNOHANG, st);
      if (r < 0) return make_error(os_error_text(-r));
      if (r == pid) note_exit(st);
    }
  }

  result.exit_code = status_code(status);
  if (options.capture) {
    result.out = utf8_lossy(out_bytes);
    result.err = utf8_lossy(err_bytes);
  }
  return result;
}

}  // namespace

ProcessRunner& system_process_runner() {
  static PosixProcessRunner runner;
  return runner;
}

}  // namespace cv::platform
