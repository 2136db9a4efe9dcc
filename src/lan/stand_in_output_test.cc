// What the Linux stand-ins print must be read by the same parsers as the
// Windows tools' output.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "lan/arp_table.h"
#include "lan/device_lists.h"
#include "lan/host_ping.h"
#include "lan/lan_seams.h"
#include "lan/network_info.h"
#include "platform/linux/device_lists.h"
#include "platform/linux/tool_render.h"
#include "platform/paths.h"

namespace cv::lan {
namespace {

using platform::detail::InterfaceAddress;

TEST(StandInOutput, ProcNetArpThroughTheArpParser) {
  const char* proc =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.77.0.1        0x1         0x2         24:5a:4c:00:00:01     *        eth0\n"
      "10.77.0.9        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.77.0.30       0x1         0x2         00:11:32:00:00:1e     *        eth0\n";
  const std::string windows = platform::detail::render_windows_arp(proc, {{"eth0", Ipv4(10, 77, 0, 10), 2}});
  const ArpReading r = parse_arp_output(windows, "", 0);
  ASSERT_EQ(r.records.size(), 2u) << windows;
  EXPECT_EQ(r.records[0].addr, "10.77.0.1");
  EXPECT_EQ(r.records[0].mac, "24:5a:4c:00:00:01");
  EXPECT_EQ(r.records[0].vendor, "Ubiquiti");
  EXPECT_EQ(r.records[1].vendor, "Synology");
  EXPECT_EQ(r.sample_lines[1], "Interface: 10.77.0.10 --- 0x2");

  EXPECT_TRUE(parse_arp_output(platform::detail::render_windows_arp("", {}), "", 1).records.empty());
}

TEST(StandInOutput, InterfaceJsonThroughTheInterfaceParser) {
  const std::vector<InterfaceAddress> addresses = {
      {"lo", Ipv4(127, 0, 0, 1), 1}, {"eth0", Ipv4(10, 77, 0, 10), 2}, {"wlan0", Ipv4(192, 168, 4, 2), 3}};
  const auto list = parse_interface_output(platform::detail::render_interface_json(addresses));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].alias, "eth0");
  EXPECT_EQ(list[0].network_label, "eth0 \xC2\xB7 10.77.0.0/24");
  EXPECT_EQ(list[1].ip, "192.168.4.2");
  const auto single = parse_interface_output(platform::detail::render_interface_json({addresses[1]}));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(parse_interface_output(platform::detail::render_interface_json({addresses[0]})).empty());
}

TEST(StandInOutput, NetshRenderingThroughTheWlanParser) {
  platform::detail::WirelessLink link{"wlan0", true, "Home Net"};
  WlanState s = parse_wlan_output(platform::detail::render_netsh_wlan(link));
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.ssid, "Home Net");
  link.connected = false;
  s = parse_wlan_output(platform::detail::render_netsh_wlan(link));
  EXPECT_FALSE(s.connected);
  EXPECT_EQ(s.ssid, "");
}

// The scan's own command lines reach their stand-ins through the seams every
// scan uses: with no program to be found on PATH they are still answered.
TEST(StandInOutput, CommandLinesAnsweredThroughTheDefaultSeams) {
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  ASSERT_EQ(setenv("PATH", "/nonexistent", 1), 0);
  const std::vector<std::string> commands[] = {usb_device_command(), interface_command(), kArpCommand, kWlanCommand};
  for (const auto& argv : commands) {
    auto run = default_lan_seams().tools->run(argv, {});
    EXPECT_TRUE(run) << argv[0] << " " << argv.back() << ": " << run.message();
  }
  // A program that has no stand-in is looked for on PATH and not found.
  EXPECT_FALSE(default_lan_seams().tools->run(tailscale_status_command(), {}));
  setenv("PATH", path.c_str(), 1);
}

// What sysfs shows of USB devices, read by the USB list's parser: the root
// hub goes through the list's own filter, a device without a maker gets
// the list's default vendor.
TEST(StandInOutput, SysfsDevicesThroughTheUsbParser) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("cv-usb-" + std::to_string(getpid()));
  fs::remove_all(root);
  auto device = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& attrs) {
    fs::create_directories(root / "bus/usb/devices" / name);
    for (const auto& [k, v] : attrs) std::ofstream(root / "bus/usb/devices" / name / k) << v << "\n";
  };
  device("usb1", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"product", "xHCI Host Controller"}});
  device("1-1",
         {{"idVendor", "046d"}, {"idProduct", "c52b"}, {"product", "USB Receiver"}, {"manufacturer", "Logitech"}});
  device("1-1:1.0", {{"idVendor", "046d"}});
  device("1-2", {{"idVendor", "0403"}, {"idProduct", "6001"}, {"serial", "FT1"}});
  fs::create_directories(root / "class/tty/ttyACM0");
  const std::vector<LanDevice> list = usb_devices_from_json(platform::usb_pnp_json_from_sysfs(root));
  fs::remove_all(root);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "USB Receiver");
  EXPECT_EQ(list[0].addr, "usb://USB\\VID_046D&PID_C52B\\1-1");
  EXPECT_EQ(list[0].vendor, "Logitech");
  EXPECT_EQ(list[1].name, "USB Device (VID_0403&PID_6001)");
  EXPECT_EQ(list[1].addr, "usb://USB\\VID_0403&PID_6001\\FT1");
  EXPECT_EQ(list[1].vendor, "USB Device");
  EXPECT_EQ(list[2].name, "USB Serial Device (ttyACM0)");
  EXPECT_EQ(list[2].addr, "usb://PORTS\\TTYACM0");
}

// Runs `body` in a child inside a network namespace of its own as an
// unprivileged user; the child's exit status, or nothing when that cannot be
// arranged here (not root).
std::optional<int> in_fresh_netns_unprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (unshare(CLONE_NEWNET) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(10);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == 10) return std::nullopt;
  return WEXITSTATUS(status);
}

// A fresh namespace lets no group open datagram ping sockets, and nobody
// may open raw ones: the ping stand-in lacks its right, which is not the
// blocked network of the hint.
TEST(StandInOutput, MissingIcmpRightIsNotABlockedNetwork) {
  auto status = in_fresh_netns_unprivileged([] {
    platform::ScopedProfileOverride no_files(std::nullopt);
    const Json reply = ping_host("127.0.0.1");
    if (reply.contains("local_network_blocked")) return 1;
    if (reply["reachable"] != false) return 2;
    const std::string output = reply["output"].get<std::string>();
    return output.find("No right to open an ICMP socket") != std::string::npos ? 0 : 3;
  });
  if (!status) GTEST_SKIP() << "cannot make a network namespace here";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace cv::lan
