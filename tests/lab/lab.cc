#include "tests/lab/lab.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/error_text.h"
#include "common/text.h"

namespace cv::lab {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kIpCommandTimeout{10000};
constexpr std::chrono::milliseconds kServiceReadyTimeout{5000};
constexpr std::chrono::milliseconds kServiceStopGrace{500};
constexpr const char* kPrefix = "cvlab-";

Status sysctl_in(const std::string& ns, const std::string& setting) {
  platform::ProcessOptions options;
  options.timeout = kIpCommandTimeout;
  auto set = platform::system_process_runner().run({"ip", "netns", "exec", ns, "sysctl", "-q", "-w", setting}, options);
  if (!set.ok()) return make_error("sysctl " + setting + ": " + set.message());
  if (!set->success()) return make_error("sysctl " + setting + ": " + trim_ws(set->err));
  return {};
}

Status ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.timeout = kIpCommandTimeout;
  Result<platform::ProcessOutput> run = platform::system_process_runner().run(argv, options);
  std::string line;
  for (const auto& a : argv) line += a + " ";
  if (!run.ok()) return make_error(line + ": " + run.message());
  if (!run->success())
    return make_error(line + ": " + trim_ws(run->err) + " (" + exit_status_text(run->exit_code) + ")");
  return {};
}

// Namespaces of earlier runs whose process is gone.
void delete_stale_labs() {
  platform::ProcessOptions options;
  options.timeout = kIpCommandTimeout;
  Result<platform::ProcessOutput> list = platform::system_process_runner().run({"ip", "netns", "list"}, options);
  if (!list.ok() || !list->success()) return;
  std::string_view rest = list->out;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    const std::string name(line.substr(0, line.find(' ')));
    if (!name.starts_with(kPrefix)) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + std::strlen(kPrefix)));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    (void)ip({"netns", "del", name});
  }
}

std::atomic<int> lab_counter{0};

}  // namespace

std::string self_executable() {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::optional<std::string> lab_unavailable_reason() {
  if (::geteuid() != 0) return "the namespace lab needs root (network namespaces, veth, bridge)";
  const std::string probe = std::string(kPrefix) + std::to_string(::getpid()) + "-probe";
  if (Status made = ip({"netns", "add", probe}); !made) return "cannot make a network namespace: " + made.message();
  (void)ip({"netns", "del", probe});
  return std::nullopt;
}

Lab::Lab(LabLayout layout) : layout_(std::move(layout)) {
  base_ = std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(lab_counter.fetch_add(1));
  switch_ns_ = base_ + "-sw";
  program_ns_ = base_ + "-sut";
}

Result<std::unique_ptr<Lab>> Lab::create(LabLayout layout) {
  delete_stale_labs();
  std::unique_ptr<Lab> lab(new Lab(std::move(layout)));
  if (Status built = lab->build(); !built) return built.error();  // the destructor tears down what was made
  return lab;
}

std::string Lab::program_ip() const { return layout_.prefix + "." + std::to_string(layout_.program_octet); }
std::string Lab::host_ip(const LabHost& host) const { return layout_.prefix + "." + std::to_string(host.octet); }
std::string Lab::gateway_ip() const { return layout_.prefix + "." + std::to_string(layout_.gateway_octet); }

Status Lab::build() {
  auto add_ns = [&](const std::string& ns) -> Status {
    if (Status s = ip({"netns", "add", ns}); !s) return s;
    namespaces_.push_back(ns);
    return ip({"-n", ns, "link", "set", "lo", "up"});
  };
  // One port on the bridge for a namespace, its end named eth0 there.
  int port = 0;
  auto attach = [&](const std::string& ns, const std::string& mac, const std::string& address) -> Status {
    const std::string p = "p" + std::to_string(port++);
    if (Status s = ip({"-n", switch_ns_, "link", "add", p, "type", "veth", "peer", "name", "eth0", "netns", ns}); !s) {
      return s;
    }
    if (Status s = ip({"-n", switch_ns_, "link", "set", p, "master", "br0", "up"}); !s) return s;
    if (Status s = ip({"-n", ns, "link", "set", "eth0", "address", mac}); !s) return s;
    if (Status s = ip({"-n", ns, "addr", "add", address + "/24", "dev", "eth0"}); !s) return s;
    return ip({"-n", ns, "link", "set", "eth0", "up"});
  };

  if (Status s = add_ns(switch_ns_); !s) return s;
  if (Status s = ip({"-n", switch_ns_, "link", "add", "br0", "type", "bridge"}); !s) return s;
  if (Status s = ip({"-n", switch_ns_, "link", "set", "br0", "up"}); !s) return s;

  if (Status s = add_ns(program_ns_); !s) return s;
  if (Status s = attach(program_ns_, layout_.program_mac, program_ip()); !s) return s;
  if (Status s = ip({"-n", program_ns_, "route", "add", "default", "via", gateway_ip(), "dev", "eth0"}); !s) return s;
  if (layout_.program_ping_sockets) {
    if (Status s = sysctl_in(program_ns_, "net.ipv4.ping_group_range=0 2147483647"); !s) return s;
  }
  for (const auto& route : layout_.program_routes) {
    std::vector<std::string> args = {"-n", program_ns_, "route", "add"};
    args.insert(args.end(), route.begin(), route.end());
    if (Status s = ip(args); !s) return s;
  }

  for (std::size_t i = 0; i < layout_.hosts.size(); ++i) {
    const LabHost& host = layout_.hosts[i];
    const std::string ns = base_ + "-h" + std::to_string(i);
    if (Status s = add_ns(ns); !s) return s;
    if (Status s = attach(ns, host.mac, host_ip(host)); !s) return make_error(host.name + ": " + s.message());
    if (host.octet != layout_.gateway_octet) {
      if (Status s = ip({"-n", ns, "route", "add", "default", "via", gateway_ip(), "dev", "eth0"}); !s) return s;
    }
    if (!host.answers_icmp) {
      if (Status s = sysctl_in(ns, "net.ipv4.icmp_echo_ignore_all=1"); !s)
        return make_error(host.name + ": " + s.message());
    }
    for (const LabService& service : host.services) {
      if (Status s = start_service(ns, service); !s) return make_error(host.name + ": " + s.message());
    }
  }
  return {};
}

Status Lab::start_service(const std::string& ns, const LabService& service) {
  std::vector<std::string> args = {"ip", "netns", "exec", ns};
  args.insert(args.end(), service.argv.begin(), service.argv.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return make_error("pipe: " + last_os_error_text());
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return make_error("fork: " + last_os_error_text());
  }
  if (pid == 0) {
    // Own process group, so tear-down ends the service and its children.
    ::setpgid(0, 0);
    // A service must not outlive a test process that crashed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Only a service the lab waits for writes into the pipe; the others
    // share the test's standard error, as lab services do once ready.
    ::dup2(service.wait_ready ? out[1] : STDERR_FILENO, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  ::close(out[1]);
  services_.push_back(pid);
  if (!service.wait_ready) {
    ::close(out[0]);
    return {};
  }
  std::string seen;
  const auto deadline = Clock::now() + kServiceReadyTimeout;
  while (seen.find("ready\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (seen.find("ready\n") == std::string::npos)
    return make_error("service " + service.argv.at(0) + " never got ready");
  return {};
}

void Lab::tear_down() {
  for (pid_t pid : services_) ::kill(-pid, SIGTERM);
  const auto deadline = Clock::now() + kServiceStopGrace;
  for (pid_t pid : services_) {
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  services_.clear();
  for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it) (void)ip({"netns", "del", *it});
  namespaces_.clear();
}

Lab::~Lab() { tear_down(); }

Result<platform::ProcessOutput> Lab::run_in_program_ns(const std::vector<std::string>& argv,
                                                       std::chrono::milliseconds timeout) const {
  std::vector<std::string> full = {"ip", "netns", "exec", program_ns_};
  full.insert(full.end(), argv.begin(), argv.end());
  platform::ProcessOptions options;
  options.timeout = timeout;
  return platform::system_process_runner().run(full, options);
}

}  // namespace cv::lab
