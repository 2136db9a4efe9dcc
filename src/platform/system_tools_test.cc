#include "platform/system_tools.h"

#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/linux/tool_render.h"

namespace cv::platform {
namespace {

using detail::InterfaceAddress;

TEST(IsSafeToolHost, Cases) {
  const struct {
    const char* text;
    bool safe;
  } cases[] = {
      {"192.168.1.5", true}, {"fe80::1", true}, {"::1", true},   {"nas.local", true}, {"my_host-2", true},
      {"-t", false},         {"-n", false},     {"", false},     {".hidden", false},  {"a b", false},
      {"a;b", false},        {"a\nb", false},   {"$(x)", false}, {"host/1", false},   {"\xC3\xA4.local", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_tool_host(c.text), c.safe) << c.text;
  EXPECT_FALSE(is_safe_tool_host(std::string(254, 'a')));
  EXPECT_TRUE(is_safe_tool_host(std::string(253, 'a')));
}

TEST(StandInRunner, DispatchesAndDropsOutputWhenNotCaptured) {
  FakeProcessRunner fallback;
  fallback.set_handler([](const std::vector<std::string>&) -> Result<ProcessOutput> { return ProcessOutput{}; });
  StandInRunner runner({{"echo", [](const std::vector<std::string>& argv) { return argv.at(0) == "echo"; },
                         [](const std::vector<std::string>&, const ProcessOptions&) -> Result<ProcessOutput> {
                           ProcessOutput o;
                           o.out = "said";
                           o.err = "noise";
                           return o;
                         }}},
                       fallback);
  ProcessOptions capture;
  EXPECT_EQ(runner.run({"echo"}, capture)->out, "said");
  ProcessOptions quiet;
  quiet.capture = false;
  const auto q = runner.run({"echo"}, quiet);
  EXPECT_EQ(q->out, "");
  EXPECT_EQ(q->err, "");
  EXPECT_TRUE(fallback.calls().empty());
  (void)runner.run({"tailscale", "status", "--json"}, capture);
  ASSERT_EQ(fallback.calls().size(), 1u);
  EXPECT_EQ(fallback.calls()[0][0], "tailscale");
}

TEST(RenderWindowsArp, FromProcNetArp) {
  const char* proc =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.77.0.2        0x1         0x2         b8:27:eb:00:00:02     *        eth0\n"
      "10.77.0.9        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.77.0.3        0x1         0x6         00:11:32:00:00:03     *        eth0\n"
      "192.168.5.4      0x1         0x2         da:00:00:00:00:04     *        wlan0\n"
      "garbage\n"
      "10.77.0.300      0x1         0x2         00:11:32:00:00:03     *        eth0\n"
      "10.77.0.5        0x1         0x2         00:11:32:00:00        *        eth0\n";
  const std::string out = detail::render_windows_arp(proc, {{"eth0", Ipv4(10, 77, 0, 10), 2}});
  EXPECT_EQ(out,
            "\r\nInterface: 10.77.0.10 --- 0x2\r\n"
            "  Internet Address      Physical Address      Type\r\n"
            "  10.77.0.2             b8-27-eb-00-00-02     dynamic    \r\n"
            "  10.77.0.3             00-11-32-00-00-03     static    \r\n"
            "\r\nInterface: 0.0.0.0 --- 0x0\r\n"
            "  Internet Address      Physical Address      Type\r\n"
            "  192.168.5.4           da-00-00-00-00-04     dynamic    \r\n");
  EXPECT_EQ(detail::render_windows_arp("IP address HW type Flags HW address Mask Device\n", {}),
            "No ARP Entries Found.\r\n");
  EXPECT_EQ(detail::render_windows_arp("", {}), "No ARP Entries Found.\r\n");
}

TEST(RenderInterfaceJson, FollowsTheScriptFilterAndShape) {
  const std::vector<InterfaceAddress> one = {{"lo", Ipv4(127, 0, 0, 1), 1}, {"eth0", Ipv4(10, 77, 0, 10), 2}};
  EXPECT_EQ(detail::render_interface_json(one), "{\"InterfaceAlias\":\"eth0\",\"IPAddress\":\"10.77.0.10\"}\r\n");
  const std::vector<InterfaceAddress> many = {{"eth0", Ipv4(192, 168, 1, 2), 2},
                                              {"cgnat", Ipv4(100, 64, 0, 2), 3},
                                              {"dock\"er", Ipv4(172, 17, 0, 1), 4},
                                              {"pub", Ipv4(172, 32, 0, 1), 5}};
  EXPECT_EQ(detail::render_interface_json(many),
            "[{\"InterfaceAlias\":\"eth0\",\"IPAddress\":\"192.168.1.2\"},"
            "{\"InterfaceAlias\":\"dock\\\"er\",\"IPAddress\":\"172.17.0.1\"}]\r\n");
  EXPECT_EQ(detail::render_interface_json({{"lo", Ipv4(127, 0, 0, 1), 1}}), "");
}

// One RTM_NEWLINK message: its name, and its kind when given.
std::string link_message(const std::string& name, const std::string& kind) {
  auto attribute = [](unsigned short type, const std::string& payload) {
    rtattr a{};
    a.rta_type = type;
    a.rta_len = static_cast<unsigned short>(RTA_LENGTH(payload.size()));
    std::string out(reinterpret_cast<const char*>(&a), sizeof a);
    out += payload;
    out.resize(RTA_ALIGN(out.size()), '\0');
    return out;
  };
  std::string body(sizeof(ifinfomsg), '\0');
  body += attribute(IFLA_IFNAME, name + '\0');
  if (!kind.empty()) body += attribute(IFLA_LINKINFO, attribute(IFLA_INFO_KIND, kind));
  nlmsghdr h{};
  h.nlmsg_type = RTM_NEWLINK;
  h.nlmsg_len = static_cast<unsigned>(NLMSG_LENGTH(body.size()));
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  return out + body;
}

std::string netlink_done() {
  nlmsghdr h{};
  h.nlmsg_type = NLMSG_DONE;
  h.nlmsg_len = NLMSG_LENGTH(4);
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(4, '\0');
}

TEST(LinkKinds, FromTheNetlinkDump) {
  std::map<std::string, std::string> kinds;
  EXPECT_TRUE(detail::read_link_kinds(link_message("eth0", "") + link_message("docker0", "bridge"), kinds));
  EXPECT_FALSE(detail::read_link_kinds(link_message("veth1", "veth") + netlink_done(), kinds));
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"docker0", "bridge"}, {"veth1", "veth"}}));

  // Cut or lying lengths end the reading without a crash.
  const std::string whole = link_message("br-1", "bridge");
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    std::map<std::string, std::string> partial;
    (void)detail::read_link_kinds(whole.substr(0, cut), partial);
    EXPECT_TRUE(partial.empty()) << cut;
  }
  std::string lying = whole;
  lying[sizeof(nlmsghdr) + sizeof(ifinfomsg)] = '\xff';  // the first attribute claims 255 bytes
  std::map<std::string, std::string> none;
  (void)detail::read_link_kinds(lying, none);
  EXPECT_TRUE(none.empty());
}

TEST(VirtualSwitches, KindAndDefaultRoute) {
  const struct {
    const char* kind;
    bool default_route;
    bool virtual_switch;
  } cases[] = {
      {"bridge", false, true}, {"openvswitch", false, true}, {"bridge", true, false},
      {"veth", false, false},  {"", false, false},           {"vxlan", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::is_virtual_switch(c.kind, c.default_route), c.virtual_switch) << c.kind << c.default_route;
  }
  const char* route =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "br0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
      "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
      "down0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
  EXPECT_EQ(detail::default_route_interfaces(route), (std::set<std::string>{"br0", "ppp0"}));

  InterfaceAddress own{"br0", Ipv4(192, 168, 1, 2), 2};
  InterfaceAddress guests{"eth9", Ipv4(172, 17, 0, 1), 3};  // a bridge, whatever its name
  guests.virtual_switch = true;
  EXPECT_EQ(detail::render_interface_json({own, guests}),
            "{\"InterfaceAlias\":\"br0\",\"IPAddress\":\"192.168.1.2\"}\r\n");
}

// The kernel, not the name, makes a bridge: in a namespace of its own a
// bridge named like an Ethernet port is left out, a veth named like a
// bridge is kept.
TEST(VirtualSwitches, LeftOutOfTheInterfaceListByTheirKernelKind) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(10);
    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "add", "eth9", "type", "bridge"},
        {"ip", "addr", "add", "172.17.0.1/16", "dev", "eth9"},
        {"ip", "link", "add", "br-lab", "type", "veth", "peer", "name", "lab1"},
        {"ip", "addr", "add", "10.9.0.1/24", "dev", "br-lab"},
    };
    for (const auto& argv : setup) {
      auto run = system_process_runner().run(argv, {});
      if (!run || !run->success()) _exit(11);
    }
    auto listed = system_tools().run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                      "Get-NetIPAddress -AddressFamily IPv4 -ErrorAction SilentlyContinue"},
                                     {});
    if (!listed) _exit(12);
    _exit(listed->out == "{\"InterfaceAlias\":\"br-lab\",\"IPAddress\":\"10.9.0.1\"}\r\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11) GTEST_SKIP() << "cannot make links here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DefaultGateway, FromProcNetRoute) {
  const std::string heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // Interface, gateway (memory order), flags, metric, mask.
  auto line = [](const char* iface, const char* gw, const char* flags, const char* metric, const char* mask) {
    return std::string(iface) + "\t00000000\t" + gw + "\t" + flags + "\t0\t0\t" + metric + "\t" + mask + "\t0\t0\t0\n";
  };
  const std::vector<std::string> eth0 = {"eth0"};
  const struct {
    const char* what;
    std::string table;
    std::vector<std::string> holders;
    std::optional<Ipv4> gateway;
  } cases[] = {
      {"one default route",
       heading + "eth0\t00004D0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
           line("eth0", "01004D0A", "0003", "0", "00000000"),
       eth0, Ipv4(10, 77, 0, 1)},
      {"another interface's route comes first",
       heading + line("wg0", "0100000A", "0003", "0", "00000000") + line("eth0", "01004D0A", "0003", "100", "00000000"),
       eth0, Ipv4(10, 77, 0, 1)},
      {"the lowest metric wins, wherever it stands",
       heading + line("eth0", "01004D0A", "0003", "600", "00000000") +
           line("eth0", "FE004D0A", "0003", "100", "00000000") + line("eth0", "FD004D0A", "0003", "100", "00000000"),
       eth0, Ipv4(10, 77, 0, 254)},
      {"any interface holding the address",
       heading + line("br0", "0101A8C0", "0003", "5", "00000000"),
       {"eth1", "br0"},
       Ipv4(192, 168, 1, 1)},
      {"only other interfaces have one", heading + line("wlan0", "0101A8C0", "0003", "0", "00000000"), eth0,
       std::nullopt},
      {"without the gateway flag", line("eth0", "01004D0A", "0001", "0", "00000000"), eth0, std::nullopt},
      {"a route that is down", line("eth0", "01004D0A", "0002", "0", "00000000"), eth0, std::nullopt},
      {"a /1 route is no default route", line("eth0", "01004D0A", "0003", "0", "00000080"), eth0, std::nullopt},
      {"no table", "", eth0, std::nullopt},
      {"any interface when none is named",
       heading + line("wlan0", "0101A8C0", "0003", "0", "00000000"),
       {},
       Ipv4(192, 168, 1, 1)},
      {"a line of other shape", "eth0 zz 01004D0A 0003\n", eth0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::default_gateway_from_proc_route(c.table, c.holders), c.gateway) << c.what;
  }
}

TEST(Wireless, NmcliAndIwToNetsh) {
  auto nm = detail::wireless_from_nmcli("eth0:ethernet:connected:Wired\nwlan0:wifi:connected:Home\n",
                                        "no:Other\nyes:Home\\: Net\n");
  ASSERT_TRUE(nm.has_value());
  EXPECT_EQ(nm->device, "wlan0");
  EXPECT_TRUE(nm->connected);
  EXPECT_EQ(nm->ssid, "Home: Net");
  EXPECT_EQ(detail::render_netsh_wlan(*nm),
            "\r\nThere is 1 interface on the system:\r\n\r\n"
            "    Name                   : wlan0\r\n"
            "    State                  : connected\r\n"
            "    SSID                   : Home: Net\r\n");
  EXPECT_FALSE(detail::wireless_from_nmcli("eth0:ethernet:connected:Wired\n", "").has_value());
  auto external = detail::wireless_from_nmcli("wlan0:wifi:connected (externally):Lab\n", "yes:Lab\n");
  ASSERT_TRUE(external.has_value());
  EXPECT_TRUE(external->connected);
  EXPECT_EQ(external->ssid, "Lab");
  auto connecting = detail::wireless_from_nmcli("wlan0:wifi:connecting (configuring):Lab\n", "yes:Lab\n");
  ASSERT_TRUE(connecting.has_value());
  EXPECT_FALSE(connecting->connected);
  auto off = detail::wireless_from_nmcli("wlan0:wifi:disconnected:\n", "yes:Stale\n");
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->connected);
  EXPECT_EQ(off->ssid, "");

  EXPECT_EQ(detail::wireless_device_from_iw("phy#0\n\tInterface wlp2s0\n\t\tifindex 3\n"), "wlp2s0");
  EXPECT_FALSE(detail::wireless_device_from_iw("").has_value());
  auto iw = detail::wireless_from_iw_link("wlp2s0", "Connected to aa:bb:cc:dd:ee:ff (on wlp2s0)\n\tSSID: Lab\n");
  EXPECT_TRUE(iw.connected);
  EXPECT_EQ(iw.ssid, "Lab");
  EXPECT_FALSE(detail::wireless_from_iw_link("wlp2s0", "Not connected.\n").connected);
}

TEST(FirstIpv4OfGetent, Cases) {
  const struct {
    const char* out;
    std::optional<Ipv4> want;
  } cases[] = {
      {"10.0.0.2        STREAM nas\n10.0.0.2        DGRAM  \n", Ipv4(10, 0, 0, 2)},
      {"127.0.0.1 STREAM localhost", Ipv4(127, 0, 0, 1)},
      {"", std::nullopt},
      {"\n10.0.0.2 STREAM nas\n", std::nullopt},
      {"fe80::1 STREAM x\n", std::nullopt},
      {"\xff\xfe garbage\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::first_ipv4_of_getent(c.out), c.want) << c.out;
}

// Puts scripts named like system tools first on PATH for one test.
class FakeToolsOnPath {
 public:
  FakeToolsOnPath() {
    char dir[] = "/tmp/cv-fake-tools-XXXXXX";
    if (::mkdtemp(dir) != nullptr) dir_ = dir;
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "/usr/bin:/bin";
    ::setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  ~FakeToolsOnPath() {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void add(const std::string& name, const std::string& body) {
    const std::string file = dir_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

 private:
  std::string dir_;
  std::string old_path_;
};

TEST(SystemTools, HelperToolsShareTheCallersLimit) {
  using namespace std::chrono_literals;
  FakeToolsOnPath fakes;
  fakes.add("getent", "exec sleep 30");  // a resolver that never answers
  fakes.add("nmcli", "exec sleep 30");
  fakes.add("iw", "if [ \"$#\" -eq 1 ]; then printf '\\tInterface wlan0\\n'; exit 0; fi\nexec sleep 30");
  ProcessOptions options;
  options.timeout = 1000ms;
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"ping", "-n", "1", "-w", "500", "slow-name.invalid"},
           {"netsh", "wlan", "show", "interfaces"},
       }) {
    const auto start = std::chrono::steady_clock::now();
    auto r = system_tools().run(argv, options);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok()) << argv[0];
    EXPECT_TRUE(r->timed_out) << argv[0];
    EXPECT_FALSE(r->success()) << argv[0];
    EXPECT_LT(took, 1600ms) << argv[0] << " ran past the caller's limit";
  }
}

TEST(PingLines, WindowsWording) {
  using std::chrono::microseconds;
  EXPECT_EQ(detail::ping_reply_line("10.0.0.2", microseconds(300), 64),
            "Reply from 10.0.0.2: bytes=32 time<1ms TTL=64\r\n");
  EXPECT_EQ(detail::ping_reply_line("10.0.0.2", microseconds(12500), 0), "Reply from 10.0.0.2: bytes=32 time=12ms\r\n");
  EXPECT_EQ(detail::ping_header_line("nas", "10.0.0.2"), "Pinging nas [10.0.0.2] with 32 bytes of data:\r\n");
  EXPECT_EQ(detail::ping6_reply_line("::1", microseconds(300)), "Reply from ::1: time<1ms\r\n");
  EXPECT_EQ(detail::ping6_reply_line("fd00::5", microseconds(3400)), "Reply from fd00::5: time=3ms\r\n");
}

bool can_ping() {
  // Root (raw socket) or a ping group range that holds our group.
  return ::geteuid() == 0;
}

TEST(SystemTools, PingStandInAnswersOnLoopback) {
  if (!can_ping()) GTEST_SKIP() << "needs a raw ICMP socket (root)";
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(3000);
  auto r = system_tools().run({"ping", "-n", "1", "-w", "500", "127.0.0.1"}, options);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->exit_code, 0u) << r->out << r->err;
  EXPECT_NE(r->out.find("Reply from 127.0.0.1: bytes=32 time"), std::string::npos) << r->out;
  // A name is looked up first, by a lookup tool that is handed the name as one argument.
  {
    FakeToolsOnPath fakes;
    fakes.add("getent",
              "[ \"$1 $2 $3\" = \"ahostsv4 -- nas.lab\" ] && [ $# -eq 3 ] || exit 2\n"
              "echo '127.0.0.1       STREAM nas.lab'");
    r = system_tools().run({"ping", "-n", "1", "-w", "500", "nas.lab"}, options);
  }
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->exit_code, 0u) << r->out << r->err;
  EXPECT_TRUE(r->out.starts_with("Pinging nas.lab [127.0.0.1] with 32 bytes of data:")) << r->out;
  // The Windows tool pings IPv6 literals too.
  r = system_tools().run({"ping", "-n", "1", "-w", "500", "::1"}, options);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->exit_code, 0u) << r->out << r->err;
  EXPECT_NE(r->out.find("Reply from ::1: time"), std::string::npos) << r->out;
}

TEST(SystemTools, PingStandInRefusesOptionsAndBadValues) {
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(3000);
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"ping", "-n", "1", "-w", "500", "-t"},
           {"ping", "-n", "0", "-w", "500", "127.0.0.1"},
           {"ping", "-n", "1", "-w", "99999999", "127.0.0.1"},
           {"ping", "-n", "1", "-w", "500", "no such host name.invalid"},
       }) {
    auto r = system_tools().run(argv, options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_code, 1u) << argv.back();
  }
}

// Texts that older address readers take as numbers ("010.0.0.5" as octal,
// 8.0.0.5) are neither addresses nor names here: nothing is looked up or pinged.
TEST(SystemTools, PingStandInLooksUpNoNumbersAndDotsForm) {
  FakeToolsOnPath fakes;
  const std::string asked = "/tmp/cv-getent-asked-" + std::to_string(::getpid());
  std::filesystem::remove(asked);
  fakes.add("getent", "touch " + asked + "\necho '127.0.0.1 STREAM x'");
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(3000);
  for (const char* host : {"010.0.0.5", "0x7f.0.0.1", "2130706433", "127.1", "1.2.3.04"}) {
    auto r = system_tools().run({"ping", "-n", "1", "-w", "200", host}, options);
    ASSERT_TRUE(r.ok()) << host;
    EXPECT_EQ(r->exit_code, 1u) << host;
    EXPECT_NE(r->out.find("could not find host " + std::string(host)), std::string::npos) << host << r->out;
  }
  EXPECT_FALSE(std::filesystem::exists(asked)) << "a numbers-and-dots text was looked up as a name";
  std::filesystem::remove(asked);
}

TEST(SystemTools, InterfaceScriptStandInPrintsJson) {
  ProcessOptions options;
  auto r = system_tools().run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                               "Get-NetIPAddress -AddressFamily IPv4 -ErrorAction SilentlyContinue | x"},
                              options);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 0u);
  EXPECT_TRUE(r->out.empty() || r->out.front() == '{' || r->out.front() == '[') << r->out;
}

// Run in a copy of this process by the test below: a thread keeps running
// tools while the main thread ends the process.
TEST(SystemTools, ChildExitsWhileAToolRuns) {
  if (std::getenv("CV_EXIT_WHILE_TOOLS_RUN") == nullptr) GTEST_SKIP() << "runs as the child of the next test";
  // Registered before the runner exists, so it runs after whatever the
  // runner's end would do: the thread then keeps using the runner.
  std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  (void)system_tools().run({"true"}, ProcessOptions{});
  std::thread([] {
    for (;;) (void)system_tools().run({"true"}, ProcessOptions{});
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::exit(0);
}

TEST(SystemTools, AProcessMayExitWhileAToolRuns) {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  ::setenv("CV_EXIT_WHILE_TOOLS_RUN", "1", 1);
  auto run = system_process_runner().run({self.string(), "--gtest_filter=SystemTools.ChildExitsWhileAToolRuns"},
                                         ProcessOptions{});
  ::unsetenv("CV_EXIT_WHILE_TOOLS_RUN");
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(0u, run->exit_code) << run->err.substr(0, 2000);
}

}  // namespace
}  // namespace cv::platform
