#include "lan/lan_scan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>

#include "diag/diag_state.h"
#include "lan/device_lists.h"
#include "lan/ping_sweep.h"
#include "platform/fake_network.h"
#include "platform/paths.h"

namespace cv::lan {
namespace {

using platform::FakeNetwork;
using platform::FakeProcessRunner;
using platform::ProcessOutput;

// A computer at 192.168.1.23 whose tools find nothing on the network and
// whose connects are refused as not permitted: the signs of a system that
// blocks the program's local-network access.
class BlockedScan : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.set_local_address(Ipv4(192, 168, 1, 23));
    net_.set_connect_handler(
        [](const platform::FakeConnect&) -> platform::NetResult<std::unique_ptr<platform::TcpStream>> {
          return platform::NetError::from_errno(EPERM);
        });
    tools_.set_handler([this](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
      ProcessOutput out;
      if (argv == usb_device_command()) {
        out.out = usb_json_;
      } else if (argv[0] == "ping") {
        out.exit_code = 1;
      } else if (argv[0] != "arp") {
        return make_error("No such file or directory (os error 2)");
      }
      return out;
    });
  }

  std::string last_lan_log() {
    auto state = diag::lock_diag_state();
    for (std::size_t i = state->logs.size(); i-- > 0;) {
      if (state->logs.at(i).category == "lan") return state->logs.at(i).level + " " + state->logs.at(i).msg;
    }
    return {};
  }

  platform::ScopedProfileOverride no_files_{std::nullopt};
  FakeNetwork net_;
  FakeProcessRunner tools_;
  std::string usb_json_;
  LanSeams seams_{&tools_, &net_};
};

TEST_F(BlockedScan, NothingFoundIsReportedBlocked) {
  auto outcome = scan_lan(seams_);
  ASSERT_TRUE(outcome) << outcome.message();
  EXPECT_TRUE(outcome->devices.empty());
  const ScanDiagnostics& d = outcome->diagnostics;
  EXPECT_EQ(d.lan_ip, "192.168.1.23");
  EXPECT_EQ(d.arp_parsed_count, 0u);
  EXPECT_EQ(d.warmup_eperm_count, 3u);
  EXPECT_TRUE(d.local_network_blocked);
  EXPECT_EQ(last_lan_log(),
            "warn scan ip=192.168.1.23 gw= arp_raw=0 arp_parsed=0 tcp_hits=0 eperm=3 ehostunreach=0 mdns=0 "
            "mdns_resolved=0 serial=0 total=0");
  auto state = diag::lock_diag_state();
  ASSERT_TRUE(state->last_scan);
  EXPECT_EQ((*state->last_scan)["local_network_blocked"], true);
  EXPECT_EQ((*state->last_scan)["arp_exit_code"], 0);
}

TEST_F(BlockedScan, DeviceListsLiftTheBlockedFlag) {
  usb_json_ = R"([{"FriendlyName":"A","InstanceId":"1"},{"FriendlyName":"B","InstanceId":"2"},{"FriendlyName":"C"}])";
  auto outcome = scan_lan(seams_);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->devices.size(), 3u);
  EXPECT_EQ(outcome->diagnostics.serial_count, 3u);
  EXPECT_FALSE(outcome->diagnostics.local_network_blocked);
  EXPECT_TRUE(last_lan_log().starts_with("info scan ip=192.168.1.23 ")) << last_lan_log();
  EXPECT_TRUE(last_lan_log().ends_with(" serial=3 total=3")) << last_lan_log();
}

// Runs `body` in a child process as an unprivileged user, since the
// process limit the bodies set does not bind root; the child's exit status,
// or nothing when privileges cannot be dropped here.
std::optional<int> exit_status_unprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == 10) return std::nullopt;
  return WEXITSTATUS(status);
}

// From now on this process can make no further thread.
bool forbid_new_threads() {
  rlimit none{0, 0};
  return setrlimit(RLIMIT_NPROC, &none) == 0;
}

bool is_spawn_failure(const Result<LanScanOutcome>& outcome) {
  return !outcome && outcome.message().starts_with("failed to spawn thread");
}

// With no thread to be had, the scan answers an error instead of ending the
// process.
TEST_F(BlockedScan, UnbuildableThreadIsAnErrorResult) {
  auto status = exit_status_unprivileged([this] {
    if (!forbid_new_threads()) return 11;
    return is_spawn_failure(scan_lan(seams_)) ? 0 : 1;
  });
  if (!status) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(*status, 0);
}

// The discovery threads are running when the sweep wants its ping threads:
// the limit falls with the first warm-up datagram, so only the sweep finds
// no thread, and the scan fails the same way.
TEST_F(BlockedScan, UnbuildablePingThreadIsAnErrorResult) {
  auto status = exit_status_unprivileged([this] {
    std::atomic<bool> forbidden{false};
    net_.set_udp_responder([&](const platform::FakeUdpSend& sent) {
      if (sent.to.port == kWarmupDatagramPort && !forbidden.exchange(true) && !forbid_new_threads()) _exit(11);
      return std::vector<platform::Datagram>{};
    });
    const Result<LanScanOutcome> outcome = scan_lan(seams_);
    if (!forbidden) return 2;
    if (!is_spawn_failure(outcome)) return 1;
    return last_lan_log().starts_with("error scan failed: failed to spawn thread") ? 0 : 3;
  });
  if (!status) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(*status, 0);
}

// The sweep on its own: an error after the warm-up, no ping run.
TEST_F(BlockedScan, SweepWithoutThreadsIsAnErrorResult) {
  auto status = exit_status_unprivileged([this] {
    if (!forbid_new_threads()) return 11;
    auto sweep = ping_sweep("192.168.1.23", "192.168.1.1", seams_);
    if (sweep || !sweep.message().starts_with("failed to spawn thread")) return 1;
    if (net_.udp_sends().size() != 253u) return 2;
    return tools_.calls().empty() ? 0 : 3;
  });
  if (!status) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace cv::lan
