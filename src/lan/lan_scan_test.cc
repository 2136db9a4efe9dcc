#include "lan/lan_scan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>

#include "diag/diag_state.h"
#include "lan/arp_table.h"
#include "lan/device_lists.h"
#include "lan/dns_ptr.h"
#include "lan/fake_replies.h"
#include "lan/netbios_messages.h"
#include "lan/network_info.h"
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

// A small site: a router that also serves DNS, a NAS, an SSDP printer, a
// NetBIOS PC with a second address under the same MAC, a firewalled host
// that answers only ARP, a responder missing from the ARP table, a host on
// a second interface, one off-site entry, and the three device lists. The
// ARP table changes between the first look and the final read (a host
// leaves, another arrives), as a real one may.
class FakeSite : public ::testing::Test {
 protected:
  static std::string arp_row(const std::string& ip, const std::string& mac) {
    std::string row = "  " + ip;
    row.resize(24, ' ');
    return row + mac + "     dynamic\r\n";
  }

  std::string arp_table(bool first_look) const {
    std::string out = "\r\nInterface: 192.168.1.23 --- 0x2\r\n  Internet Address      Physical Address      Type\r\n";
    out += arp_row("192.168.1.1", "24-5a-4c-00-00-01") + arp_row("192.168.1.5", "00-11-32-00-00-05") +
           arp_row("192.168.1.7", "00-1b-a9-00-00-07") + arp_row("192.168.1.9", "00-1b-21-00-00-09") +
           arp_row("192.168.1.12", "00-1b-21-00-00-09") + arp_row("172.16.9.9", "00-1b-21-00-00-99");
    out += first_look ? arp_row("192.168.1.77", "00-1b-21-00-00-77") : arp_row("192.168.1.11", "00-11-22-00-00-0b");
    out += "\r\nInterface: 10.0.0.5 --- 0x3\r\n  Internet Address      Physical Address      Type\r\n";
    out += arp_row("10.0.0.8", "b8-27-eb-00-00-08");
    return out;
  }

  static platform::NetResult<std::unique_ptr<platform::TcpStream>> stream(std::string reply) {
    return std::unique_ptr<platform::TcpStream>(new platform::FakeTcpStream(std::move(reply)));
  }

  void SetUp() override {
    using platform::Datagram;
    using platform::FakeUdpSend;
    const auto at = [](const char* ip, std::uint16_t port) { return platform::SocketAddress{*parse_ipv4(ip), port}; };
    net_.set_local_address(Ipv4(192, 168, 1, 23));
    net_.set_default_gateway(Ipv4(192, 168, 1, 1));
    net_.set_udp_responder([at](const FakeUdpSend& sent) -> std::vector<Datagram> {
      if (sent.to == at("239.255.255.250", 1900)) {
        return {{"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.7:80/desc.xml\r\n\r\n", at("192.168.1.7", 1900)}};
      }
      if (sent.to == at("192.168.1.9", kNetbiosPort))
        return {{fake_netbios_status_reply(kNetbiosTransactionId, "OFFICE-PC"), sent.to}};
      if (sent.to == at("192.168.1.1", kDnsPort)) {
        if (sent.data.substr(12) == build_ptr_query(Ipv4(192, 168, 1, 11)).substr(12)) {
          return {{fake_ptr_reply(sent.data, "vault"), sent.to}};
        }
        if (sent.data.substr(12) == build_ptr_query(Ipv4(10, 0, 0, 8)).substr(12)) {
          return {{fake_ptr_reply(sent.data, "lab-box"), sent.to}};
        }
      }
      return {};
    });
    net_.set_connect_handler(
        [](const platform::FakeConnect& c) -> platform::NetResult<std::unique_ptr<platform::TcpStream>> {
          const std::string host = c.to.ip.to_string();
          const std::uint16_t port = c.to.port;
          if (host == "192.168.1.1" && port == 80) {
            return stream("HTTP/1.1 200 OK\r\nServer: lighttpd\r\n\r\n<title>UniFi Gateway</title>");
          }
          if (host == "192.168.1.5" && port == 5000) {
            return stream("HTTP/1.1 200 OK\r\nServer: nginx\r\n\r\n<html><TITLE>DiskStation</TITLE>");
          }
          if (host == "192.168.1.5" && port == 22) return stream("");
          if (host == "192.168.1.7" && port == 80) {
            return stream(
                "HTTP/1.0 200 OK\r\n\r\n<root><friendlyName>Office Printer</friendlyName>"
                "<manufacturer>Brother</manufacturer><modelName>HL-L2350</modelName></root>");
          }
          if (host == "192.168.1.7" && (port == 631 || port == 9100)) return stream("");
          if (host == "192.168.1.9" && port == 445) return stream("");
          if (host == "192.168.1.30" && port == 80) return stream("HTTP/1.1 200 OK\r\n\r\n<title>Login</title>");
          if (host == "192.168.1.11") return platform::NetError::timed_out();
          return platform::NetError{platform::NetErrorKind::kRefused, 111, "Connection refused (os error 111)"};
        });
    tools_.set_handler([this](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
      ProcessOutput out;
      if (argv == kArpCommand) {
        out.out = arp_table(overlapped_ && arp_reads_++ == 0);
      } else if (argv[0] == "ping") {
        const std::set<std::string> answer = {"192.168.1.1", "192.168.1.5", "192.168.1.9", "192.168.1.30", "10.0.0.8"};
        out.exit_code = answer.count(argv.back()) ? 0 : 1;
      } else if (argv == interface_command()) {
        out.out = R"([{"InterfaceAlias":"Ethernet","IPAddress":"192.168.1.23"},)"
                  R"({"InterfaceAlias":"Lab","IPAddress":"10.0.0.5"}])";
      } else if (argv == usb_device_command()) {
        out.out = R"({"FriendlyName":"USB Receiver","InstanceId":"USB\\1","Manufacturer":"Logitech"})";
      } else if (argv == bluetooth_device_command()) {
        out.out = R"({"FriendlyName":"Keyboard","InstanceId":"BT1","Status":"OK"})";
      } else if (argv == tailscale_status_command()) {
        out.out = R"({"Peer":{"k":{"TailscaleIPs":["100.64.0.9"],"HostName":"laptop","OS":"macOS","Online":true}}})";
      } else {
        return make_error("No such file or directory (os error 2)");
      }
      return out;
    });
  }

  struct Run {
    std::vector<LanDevice> devices;
    ScanDiagnostics diagnostics;
    std::string log_line;
    std::size_t second_network_pings = 0;  // the other interface's sweep
  };

  Run scan(ScanOrder order) {
    overlapped_ = order == ScanOrder::kOverlapped;
    arp_reads_ = 0;
    const std::size_t calls_before = tools_.calls().size();
    auto outcome = scan_lan(seams_, order);
    EXPECT_TRUE(outcome) << outcome.message();
    if (!outcome) return {};
    Run run{std::move(outcome->devices), std::move(outcome->diagnostics), {}, 0};
    const auto calls = tools_.calls();
    for (std::size_t i = calls_before; i < calls.size(); ++i) {
      if (calls[i][0] == "ping" && calls[i].back().starts_with("10.0.0.")) ++run.second_network_pings;
    }
    run.diagnostics.ts_ms = 0;
    auto state = diag::lock_diag_state();
    for (std::size_t i = state->logs.size(); i-- > 0;) {
      if (state->logs.at(i).category == "lan") {
        run.log_line = state->logs.at(i).level + " " + state->logs.at(i).msg;
        break;
      }
    }
    return run;
  }

  platform::ScopedProfileOverride no_files_{std::nullopt};
  platform::FakeNetwork net_;
  platform::FakeProcessRunner tools_;
  LanSeams seams_{&tools_, &net_};
  std::atomic<bool> overlapped_{false};
  std::atomic<int> arp_reads_{0};
};

std::vector<std::string> addrs_of(const std::vector<LanDevice>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(d.addr);
  return out;
}

// The overlapped scan returns what the steps give one after another: the
// same records in the same order and the same record of the scan.
TEST_F(FakeSite, OverlappedScanEqualsTheStepsInOrder) {
  const Run reference = scan(ScanOrder::kInStepOrder);
  const Run overlapped = scan(ScanOrder::kOverlapped);
  EXPECT_EQ(arp_reads_.load(), 2) << "the first look and the final read";
  EXPECT_EQ(reference.second_network_pings, 253u);
  EXPECT_EQ(overlapped.second_network_pings, 253u);

  ASSERT_EQ(addrs_of(reference.devices),
            (std::vector<std::string>{"192.168.1.1", "192.168.1.5", "192.168.1.7", "192.168.1.9", "192.168.1.11",
                                      "10.0.0.8", "192.168.1.30", "100.64.0.9", "usb://USB\\1", "bt://BT1"}));
  const auto& d = reference.devices;
  EXPECT_EQ(d[0].name, "UniFi Gateway");
  EXPECT_EQ(d[0].name_source, "http-title");
  EXPECT_EQ(d[0].device_type, "router");
  EXPECT_EQ(d[1].name, "DiskStation");
  EXPECT_EQ(d[1].admin_url, "http://192.168.1.5:5000");
  EXPECT_EQ(d[1].open_ports, (std::vector<std::uint16_t>{22, 5000}));
  EXPECT_EQ(d[2].name, "Office Printer");
  EXPECT_EQ(d[2].model, "HL-L2350");
  EXPECT_EQ(d[2].device_type, "printer");
  EXPECT_EQ(d[3].name, "OFFICE-PC");
  EXPECT_EQ(d[4].name, "vault");
  EXPECT_EQ(d[4].name_source, "dns-ptr");
  EXPECT_TRUE(d[4].open_ports.empty());
  EXPECT_EQ(d[5].name, "lab-box");
  EXPECT_EQ(d[5].network_label, "Lab \xC2\xB7 10.0.0.0/24");
  EXPECT_EQ(d[6].name, "192.168.1.30") << "a Login title names nothing";

  for (std::size_t i = 0; i < std::min(reference.devices.size(), overlapped.devices.size()); ++i) {
    EXPECT_EQ(lan_device_object(overlapped.devices[i]), lan_device_object(reference.devices[i])) << i;
  }
  EXPECT_EQ(overlapped.devices, reference.devices);
  EXPECT_EQ(overlapped.diagnostics, reference.diagnostics);
  EXPECT_EQ(overlapped.log_line, reference.log_line);
  EXPECT_EQ(reference.log_line,
            "info scan ip=192.168.1.23 gw=192.168.1.1 arp_raw=14 arp_parsed=7 tcp_hits=4 eperm=0 ehostunreach=0 "
            "mdns=0 mdns_resolved=0 serial=1 total=10");
}

}  // namespace
}  // namespace cv::lan
