#include "lan/lan_scan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag/diag_state.h"
#include "lan/device_lists.h"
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
    net_.set_connect_handler([](const platform::FakeConnect&) -> platform::NetResult<std::unique_ptr<platform::TcpStream>> {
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

// With no thread to be had, the scan answers an error instead of ending the
// process. Run as an unprivileged child, since the limit does not bind root.
TEST_F(BlockedScan, UnbuildableThreadIsAnErrorResult) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(11);
    auto outcome = scan_lan(seams_);
    if (outcome || !outcome.message().starts_with("failed to spawn thread")) _exit(1);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) >= 10) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cv::lan
