// Start-up benchmark of the gtk backend against a bare WebKitGTK window.
//
// Without arguments it runs each peer once as a child of its own ("framework"
// and "bare"), both loading the same page with the engine's sandbox on, and
// prints the time from starting the child to the page's load and the memory
// (PSS summed over the child and every process below it, the web engine's
// included), then the ratios framework / bare. Needs a display and a session
// bus: run it under `xvfb-run -a dbus-run-session --`.
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/gtk.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::milliseconds(1500);  // let the engine's processes finish starting
constexpr auto kLoadLimit = std::chrono::seconds(60);

const char kPage[] = R"(<!doctype html><html><head><title>bench</title>
<style>body{font:16px sans-serif;margin:2em}</style></head>
<body><h1>corvantis</h1><p>start-up benchmark page</p>
<script>window.addEventListener('load', function () {
  if (window.__CORVANTIS__) window.__CORVANTIS__.core.invoke('loaded', {});
});</script></body></html>)";

void report_loaded() {
  std::fputs("loaded\n", stdout);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- peers

class AllowAll final : public cv::fw::Grant {
 public:
  bool allows(const cv::fw::CallSite& call) const override { return call.origin.local; }
};

int run_framework() {
  cv::fw::Builder b;
  b.backend(cv::fw::gtk::make_backend());
  b.invoke_handler([](const cv::fw::AppHandle&, cv::fw::Invoke& call) {
    if (call.command != "loaded") return false;
    report_loaded();
    call.responder.resolve(std::string("null"));
    return true;
  });
  cv::fw::Context c;
  cv::fw::WindowConfig w;
  w.label = "main";
  w.title = "bench";
  w.url = "corvantis://app/index.html";
  c.windows = {w};
  c.grant = std::make_shared<AllowAll>();
  c.own_origin_handler = [](std::string_view) {
    cv::fw::AssetReply r;
    r.content_type = "text/html";
    r.body = kPage;
    return r;
  };
  auto app = b.build(std::move(c));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.message().c_str());
    return 1;
  }
  return app->run();
}

void bare_scheme(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

int run_bare() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_register_uri_scheme(ctx, "bench", bare_scheme, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) report_loaded();
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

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

std::optional<Sample> measure(const char* mode) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string exe = "/proc/self/exe";
  std::vector<char*> argv{exe.data(), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  auto start = Clock::now();
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  // Blocking read of the child's "loaded" line; a child that never loads is
  // killed after the limit, which ends the read.
  std::atomic<bool> done{false};
  std::thread guard([pid, &done] {
    auto until = Clock::now() + kLoadLimit;
    while (!done.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done.load()) kill(pid, SIGKILL);
  });
  FILE* f = fdopen(out[0], "r");
  char line[64] = {0};
  bool loaded = f && std::fgets(line, sizeof line, f) && std::string(line) == "loaded\n";
  Sample sample;
  sample.load_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  done.store(true);
  guard.join();
  if (loaded) {
    std::this_thread::sleep_for(kSettle);
    sample.pss_kib = tree_pss_kib(pid, &sample.processes);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (f) fclose(f);
  if (!loaded) return std::nullopt;
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "framework") return run_framework();
  if (argc > 1 && std::string(argv[1]) == "bare") return run_bare();
  auto fw = measure("framework");
  auto bare = measure("bare");
  if (!fw || !bare) {
    std::fprintf(stderr, "a peer never loaded its page (%s)\n", !fw ? "framework" : "bare");
    return 1;
  }
  std::printf("%-10s %12s %12s %10s\n", "peer", "load ms", "PSS KiB", "processes");
  std::printf("%-10s %12.1f %12ld %10d\n", "framework", fw->load_ms, fw->pss_kib, fw->processes);
  std::printf("%-10s %12.1f %12ld %10d\n", "bare", bare->load_ms, bare->pss_kib, bare->processes);
  std::printf("ratio framework/bare: load %.2f, memory %.2f\n", fw->load_ms / bare->load_ms,
              static_cast<double>(fw->pss_kib) / static_cast<double>(bare->pss_kib));
  return 0;
}
