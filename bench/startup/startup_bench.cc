// Start-up benchmark: the whole program against a bare WebKitGTK window,
// both opening the dashboard page of the local dashboard server.
//
// It starts the dashboard server (signed in as the operator) behind a small
// pass-through (load-marker.mjs) that adds one script to the page, which
// reports the page's load event; so both peers are timed by the same signal,
// from starting the peer to the report. Memory is the PSS summed over the
// peer and every process below it (the web engine's included), read once
// the engine has settled. The peers run in alternating pairs (program,
// bare, then bare, program: ABBA), each with a fresh home folder, and the
// medians and their ratios are printed.
//
// Run through bench/startup/run.sh: it gives the benchmark a network
// namespace of its own (loopback only, so the page's outside requests go
// nowhere and port 8787 is ours), a virtual display and a session bus.
//
//   startup_bench PROGRAM REPO_ROOT [pairs=8]
//   startup_bench bare URL      (the bare peer itself)
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::milliseconds(1500);  // let the engine's processes finish starting
constexpr auto kLoadLimit = std::chrono::seconds(60);
constexpr auto kStartLimit = std::chrono::seconds(20);  // for the server and the pass-through to listen
constexpr auto kExitLimit = std::chrono::seconds(5);
constexpr int kDashboardPort = 8787;  // where the program's start URL points
constexpr int kServerPort = 8788;
constexpr int kDefaultPairs = 8;
const char kDashboardUrl[] = "http://localhost:8787/dashboard";

// ---------------------------------------------------------------- the bare peer

int run_bare(const char* url) {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// ---------------------------------------------------------------- children

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its standard output, when piped
};

// Starts argv with `env` added to (and overriding) this process's
// environment; its standard output on a pipe when `pipe_out`, else /dev/null.
std::optional<Child> spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           bool pipe_out) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int out[2] = {-1, -1};
  if (pipe_out && pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_out) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  Child child;
  const int rc = posix_spawnp(&child.pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_out) close(out[1]);
  if (rc != 0) {
    if (pipe_out) close(out[0]);
    return std::nullopt;
  }
  if (pipe_out) child.out = fdopen(out[0], "r");
  return child;
}

// Reads lines until one contains `word`, at most `limit`.
bool wait_for_line(FILE* in, const std::string& word, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  char line[512];
  while (Clock::now() < until && std::fgets(line, sizeof line, in)) {
    if (std::string(line).find(word) != std::string::npos) return true;
  }
  return false;
}

// Keeps reading a child's output, so that it never blocks on a full pipe.
void drain(FILE* in) {
  std::thread([in] {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, in)) {
    }
  }).detach();
}

// Ends the child (SIGTERM, then SIGKILL). Its output pipe stays with its reader.
void stop(const Child& c) {
  kill(c.pid, SIGTERM);
  const auto until = Clock::now() + kExitLimit;
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The pass-through's "loaded" reports, each with the time it was read.
class LoadReports {
 public:
  // Reads `in` until its end (the pass-through has ended).
  explicit LoadReports(FILE* in) : reader_([this, in] { read(in); }) {}
  ~LoadReports() { reader_.join(); }

  // The first report read after `since`, at most `limit` later.
  std::optional<Clock::time_point> next_after(Clock::time_point since, std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    std::optional<Clock::time_point> found;
    cv_.wait_until(lock, since + limit, [&] {
      for (auto t : times_) {
        if (t >= since) {
          found = t;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  void read(FILE* in) {
    char line[64];
    while (std::fgets(line, sizeof line, in)) {
      if (std::string(line) != "loaded\n") continue;
      std::lock_guard lock(mu_);
      times_.push_back(Clock::now());
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Clock::time_point> times_;
  std::thread reader_;
};

// ---------------------------------------------------------------- measuring

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    out[pid] = ppid;
  }
  closedir(d);
  return out;
}

long pss_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "Pss:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

// The child and everything below it.
long tree_pss_kib(pid_t root, int* processes) {
  auto pp = parents();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : pp) {
      if (tree.count(ppid) && !tree.count(pid)) grew = tree.insert(pid).second || grew;
    }
  }
  long total = 0;
  for (pid_t p : tree) total += pss_kib(p);
  *processes = static_cast<int>(tree.size());
  return total;
}

struct Sample {
  double load_ms = 0;
  long pss_kib = 0;
  int processes = 0;
};

std::optional<Sample> measure(const std::vector<std::string>& argv, LoadReports& reports) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("cv-startup-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(home);
  const std::map<std::string, std::string> env = {{"HOME", home.string()},
                                                  {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                  {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                  {"XDG_CACHE_HOME", (home / ".cache").string()}};
  const auto start = Clock::now();
  auto child = spawn(argv, env, false);
  if (!child) return std::nullopt;
  const auto loaded = reports.next_after(start, kLoadLimit);
  Sample sample;
  if (loaded) {
    sample.load_ms = std::chrono::duration<double, std::milli>(*loaded - start).count();
    std::this_thread::sleep_for(kSettle);
    sample.pss_kib = tree_pss_kib(child->pid, &sample.processes);
  }
  stop(*child);
  std::error_code ec;
  fs::remove_all(home, ec);
  if (!loaded) return std::nullopt;
  return sample;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "bare") return run_bare(argv[2]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench PROGRAM REPO_ROOT [pairs]  (run it through bench/startup/run.sh)\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string root = argv[2];
  const int pairs = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 50) : kDefaultPairs;

  auto server = spawn({"node", root + "/tools/dashboard-server/server.mjs", "--port", std::to_string(kServerPort),
                       "--sign-in-as", "operator"},
                      {}, true);
  if (!server || !wait_for_line(server->out, "listening", kStartLimit)) {
    std::fprintf(stderr, "startup bench: the dashboard server did not start\n");
    return 1;
  }
  drain(server->out);
  auto marker = spawn(
      {"node", root + "/bench/startup/load-marker.mjs", std::to_string(kDashboardPort), std::to_string(kServerPort)},
      {}, true);
  if (!marker || !wait_for_line(marker->out, "ready", kStartLimit)) {
    std::fprintf(stderr, "startup bench: the load marker did not start (is port %d free?)\n", kDashboardPort);
    stop(*server);
    return 1;
  }
  auto reports = std::make_unique<LoadReports>(marker->out);

  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  const std::vector<std::string> program_peer = {program};
  const std::vector<std::string> bare_peer = {n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : self, "bare",
                                              kDashboardUrl};

  std::vector<double> load[2], pss[2], load_ratio, pss_ratio;
  std::printf("%-6s %-8s %10s %10s %10s\n", "pair", "peer", "load ms", "PSS KiB", "processes");
  int failures = 0;
  for (int p = 0; p < pairs; ++p) {
    // ABBA: the program first in even pairs, the bare window first in odd ones.
    const int order[2] = {p % 2 == 0 ? 0 : 1, p % 2 == 0 ? 1 : 0};
    std::optional<Sample> got[2];
    for (int peer : order) {
      got[peer] = measure(peer == 0 ? program_peer : bare_peer, *reports);
      if (!got[peer]) {
        std::printf("%-6d %-8s   never loaded the page\n", p + 1, peer == 0 ? "program" : "bare");
        ++failures;
        continue;
      }
      std::printf("%-6d %-8s %10.1f %10ld %10d\n", p + 1, peer == 0 ? "program" : "bare", got[peer]->load_ms,
                  got[peer]->pss_kib, got[peer]->processes);
      load[peer].push_back(got[peer]->load_ms);
      pss[peer].push_back(static_cast<double>(got[peer]->pss_kib));
    }
    if (got[0] && got[1]) {
      load_ratio.push_back(got[0]->load_ms / got[1]->load_ms);
      pss_ratio.push_back(static_cast<double>(got[0]->pss_kib) / static_cast<double>(got[1]->pss_kib));
    }
  }
  stop(*marker);
  reports.reset();
  stop(*server);
  if (load[0].empty() || load[1].empty()) {
    std::fprintf(stderr, "startup bench: a peer never loaded the page\n");
    return 1;
  }
  std::printf("\n%s, %d ABBA pairs (%d failed runs), medians\n", kDashboardUrl, pairs, failures);
  std::printf("%-10s %12s %12s\n", "peer", "load ms", "PSS KiB");
  std::printf("%-10s %12.1f %12.0f\n", "program", median(load[0]), median(pss[0]));
  std::printf("%-10s %12.1f %12.0f\n", "bare", median(load[1]), median(pss[1]));
  std::printf("ratio program/bare: load %.2f (median of pairs %.2f), memory %.2f (median of pairs %.2f)\n",
              median(load[0]) / median(load[1]), median(load_ratio), median(pss[0]) / median(pss[1]),
              median(pss_ratio));
  return failures == 0 ? 0 : 1;
}
