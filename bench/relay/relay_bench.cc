// Relay command round trip: a fake agent server on loopback sends the relay
// "relay_ping" commands for a lab host that answers, and measures each one
// from the send of the command to the arrival of its command_result: one at
// a time, then with many in flight. Beside it, the same ping run directly
// (the action alone), so the relay's own cost is the difference.
//
// Runs itself again inside the lab's program namespace; every packet stays
// in the lab or on its loopback.
//
//   relay_bench [commands=1000] [in_flight=100]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lan/host_ping.h"
#include "platform/paths.h"
#include "relay/relay_manager.h"
#include "relay/testing/fake_relay_server.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_service.h"
#include "tests/lab/probe_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using cv::relay::testing::Awaitable;
using cv::relay::testing::FakeRelayServer;
using cv::relay::testing::ServerConn;

constexpr const char* kInsideEnv = "CV_RELAY_BENCH_INSIDE";
constexpr std::uint8_t kHostOctet = 20;
constexpr int kPeerTimeoutMs = 600'000;
const std::string kPrefix = "10.81.0";

struct Figures {
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))]; };
  return {at(0.50), at(0.99), ms.back()};
}

// The machine's one-minute load average: the figures of a shared machine
// are read beside it.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

double since_ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// What the server script measured, per phase.
struct Measured {
  std::mutex mu;
  std::vector<double> sequential;
  std::vector<double> in_flight;
  int failures = 0;
  bool done = false;
};

int bench_inside(int commands, int in_flight) {
  if (!cv::lab::inside_lab_namespace(kInsideEnv)) {
    std::fprintf(stderr, "relay bench: refusing to run outside the lab namespace\n");
    return 2;
  }
  const std::string host = kPrefix + "." + std::to_string(kHostOctet);
  cv::platform::ScopedProfileOverride no_files(std::nullopt);

  // The action alone.
  std::vector<double> alone;
  for (int i = 0; i < commands; ++i) {
    const auto t0 = Clock::now();
    auto r = cv::lan::ping_host(host);
    alone.push_back(since_ms(t0));
    if (r.value("reachable", false) != true) {
      std::fprintf(stderr, "relay bench: %s does not answer: %s\n", host.c_str(), r.dump().c_str());
      return 1;
    }
  }

  auto measured = std::make_shared<Measured>();
  FakeRelayServer server([&, measured](ServerConn& c) -> Awaitable<void> {
    if (!co_await c.accept_and_register("bench-relay", "")) co_return;
    auto command = [&](int i) {
      return cv::Json{{"type", "command"}, {"req_id", std::to_string(i)}, {"action", "relay_ping"}, {"addr", host}};
    };
    // One at a time.
    for (int i = 0; i < commands; ++i) {
      const auto t0 = Clock::now();
      co_await c.send_json(command(i));
      while (true) {
        auto msg = co_await c.read_json();
        if (!msg) co_return;
        if (msg->value("type", "") != "command_result") continue;
        std::lock_guard lock(measured->mu);
        measured->sequential.push_back(since_ms(t0));
        measured->failures += msg->value("reachable", false) ? 0 : 1;
        break;
      }
    }
    // Many in flight: batches of `in_flight` sent at once.
    for (int base = 0; base < commands; base += in_flight) {
      std::map<std::string, Clock::time_point> sent;
      for (int i = base; i < std::min(commands, base + in_flight); ++i) {
        sent[std::to_string(i)] = Clock::now();
        co_await c.send_json(command(i));
      }
      while (!sent.empty()) {
        auto msg = co_await c.read_json();
        if (!msg) co_return;
        if (msg->value("type", "") != "command_result") continue;
        auto it = sent.find(msg->value("req_id", ""));
        if (it == sent.end()) continue;
        std::lock_guard lock(measured->mu);
        measured->in_flight.push_back(since_ms(it->second));
        measured->failures += msg->value("reachable", false) ? 0 : 1;
        sent.erase(it);
      }
    }
    {
      std::lock_guard lock(measured->mu);
      measured->done = true;
    }
    co_await c.drain();
  });

  cv::relay::RelayManager manager(std::nullopt);
  auto started = manager.start(server.server_url(), "cv_enr_bench", "bench", "bench");
  if (!started) return 1;
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (Clock::now() < deadline) {
    {
      std::lock_guard lock(measured->mu);
      if (measured->done) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  (void)manager.shutdown_for_exit();
  std::lock_guard lock(measured->mu);
  if (!measured->done) {
    std::fprintf(stderr, "relay bench: the run did not finish (%zu + %zu results)\n", measured->sequential.size(),
                 measured->in_flight.size());
    return 1;
  }
  const Figures a = figures(alone), s = figures(measured->sequential), f = figures(measured->in_flight);
  cv::Json out = {{"alone", {a.p50, a.p99, a.max}},
                  {"sequential", {s.p50, s.p99, s.max}},
                  {"in_flight", {f.p50, f.p99, f.max}},
                  {"failures", measured->failures}};
  std::printf("BENCH %s\n", cv::json_compact(out).c_str());
  std::fflush(stdout);
  std::_Exit(0);  // the process-wide runtime is never shut down
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--lab-service") return cv::lab::lab_main(argc, argv);
  const int commands = argc > 1 ? std::clamp(std::atoi(argv[1]), 10, 100000) : 1000;
  const int in_flight = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 100;
  if (std::getenv(kInsideEnv) != nullptr) return bench_inside(commands, in_flight);
  if (auto why = cv::lab::lab_unavailable_reason()) {
    std::fprintf(stderr, "relay bench: no namespace lab here: %s\n", why->c_str());
    return 2;
  }
  cv::lab::LabLayout layout;
  layout.prefix = kPrefix;
  cv::lab::LabHost host;
  host.name = "pinged";
  host.octet = kHostOctet;
  host.mac = "02:00:00:00:00:14";
  layout.hosts.push_back(host);
  auto lab = cv::lab::Lab::create(std::move(layout));
  if (!lab) {
    std::fprintf(stderr, "relay bench: cannot make the lab: %s\n", lab.message().c_str());
    return 2;
  }
  const std::string load_before = load_average();
  auto run =
      (*lab)->run_in_program_ns({"env", std::string(kInsideEnv) + "=" + (*lab)->program_netns(),
                                 cv::lab::self_executable(), std::to_string(commands), std::to_string(in_flight)},
                                std::chrono::milliseconds(kPeerTimeoutMs));
  const std::size_t at = run && run->success() ? run->out.find("BENCH ") : std::string::npos;
  if (at == std::string::npos) {
    std::fprintf(stderr, "relay bench: no result: %s\n", run ? (run->out + run->err).c_str() : run.message().c_str());
    return 1;
  }
  auto parsed = cv::parse_lenient(run->out.substr(at + 6, run->out.find('\n', at) - at - 6));
  if (!parsed) return 1;
  const cv::Json& r = *parsed;
  auto row = [&](const char* name, const cv::Json& v) {
    std::printf("%-34s p50 %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", name, v[0].get<double>(), v[1].get<double>(),
                v[2].get<double>());
  };
  std::printf("relay_ping round trip, %d commands, lab host %s.%u\n", commands, kPrefix.c_str(), kHostOctet);
  row("action alone (ping_host)", r["alone"]);
  row("through the relay, one at a time", r["sequential"]);
  row(("through the relay, " + std::to_string(in_flight) + " in flight").c_str(), r["in_flight"]);
  const double alone_p50 = r["alone"][0].get<double>(), alone_p99 = r["alone"][1].get<double>();
  const double seq_p50 = r["sequential"][0].get<double>(), seq_p99 = r["sequential"][1].get<double>();
  std::printf(
      "relay overhead, one at a time: p50 %.3f ms, p99 %.3f ms (goal < 5 ms at p99); ratio to the action alone: "
      "p50 %.1fx, p99 %.1fx\n",
      seq_p50 - alone_p50, seq_p99 - alone_p99, seq_p50 / alone_p50, seq_p99 / alone_p99);
  std::printf("failed pings: %d; load average (1 min) %s before, %s after\n", r["failures"].get<int>(),
              load_before.c_str(), load_average().c_str());
  return 0;
}
