#include "lan/arp_table.h"

#include <gtest/gtest.h>

#include "platform/fake_network.h"
#include "platform/process.h"

namespace cv::lan {
namespace {

TEST(ParseArpLine, Layouts) {
  const struct {
    const char* line;
    std::optional<ArpLine> want;
  } cases[] = {
      // Windows table
      {"  192.168.1.1           aa-bb-cc-dd-ee-ff     dynamic   ", ArpLine{"192.168.1.1", "aa:bb:cc:dd:ee:ff", ""}},
      {"  10.0.0.7  0-1B-63-A-B-C  static", ArpLine{"10.0.0.7", "00:1b:63:0a:0b:0c", ""}},
      {"10.0.0.8\xC2\xA0"
       "aa-bb-cc-dd-ee-08\tdynamic",
       ArpLine{"10.0.0.8", "aa:bb:cc:dd:ee:08", ""}},  // no-break space
      {"Interface: 192.168.1.23 --- 0x7", std::nullopt},
      {"  Internet Address      Physical Address      Type", std::nullopt},
      // BSD style
      {"router.local (192.168.1.1) at aa:bb:cc:dd:ee:ff on en0 ifscope [ethernet]",
       ArpLine{"192.168.1.1", "aa:bb:cc:dd:ee:ff", "router"}},
      {"nas.local.local (192.168.1.5) at 0:11:32:a:b:c on en0", ArpLine{"192.168.1.5", "00:11:32:0a:0b:0c", "nas"}},
      {"? (192.168.1.9) at 1:2:3:4:5:6 on en0", ArpLine{"192.168.1.9", "01:02:03:04:05:06", ""}},
      {"NAS.LOCAL (192.168.1.5) at aa:bb:cc:dd:ee:ff", ArpLine{"192.168.1.5", "aa:bb:cc:dd:ee:ff", "NAS.LOCAL"}},
      {"host ( 192.168.1.4 ) at", ArpLine{"192.168.1.4", "", "host"}},  // no word after " at "
      {"host (192.168.1.4) on en0", ArpLine{"192.168.1.4", "", "host"}},
      {"a (192.168.1.4) at aa:bb:cc:dd:ee:01 at x", ArpLine{"192.168.1.4", "aa:bb:cc:dd:ee:01", "a"}},
      {"? (192.168.1.3) at (incomplete) on en0", std::nullopt},
      // Linux net-tools print the BSD form
      {"gateway (10.0.0.1) at 24:5a:4c:00:00:01 [ether] on eth0", ArpLine{"10.0.0.1", "24:5a:4c:00:00:01", "gateway"}},
      {"? (10.0.0.7) at <incomplete> on eth0", std::nullopt},
      {"broken (192.168.1.3 at aa:bb:cc:dd:ee:ff", std::nullopt},  // no ")": skipped, not read as a table line
      // Other shapes
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"192.168.1.1", std::nullopt},
      {"192.168.1.1 dynamic", std::nullopt},
      {"\xEF\xBF\xBD\xEF\xBF\xBD (x", std::nullopt},
      {"garbage-line with-dash", std::nullopt},  // first word holds no full stop
  };
  for (const auto& c : cases) EXPECT_EQ(parse_arp_line(c.line), c.want) << c.line;
}

constexpr const char* kWindowsOutput =
    "\r\n"
    "Interface: 192.168.1.23 --- 0x7\r\n"
    "  Internet Address      Physical Address      Type\r\n"
    "  192.168.1.1           ec-30-dd-00-00-01     dynamic   \r\n"
    "  192.168.1.20          b8-27-eb-12-34-56     dynamic   \r\n"
    "  192.168.1.255         ff-ff-ff-ff-ff-ff     static    \r\n"
    "  224.0.0.22            01-00-5e-00-00-16     static    \r\n"
    "  239.255.255.250       01-00-5e-7f-ff-fa     static    \r\n"
    "  169.254.1.5           02-00-00-00-00-05     dynamic   \r\n"
    "  127.0.0.1             02-00-00-00-00-06     dynamic   \r\n"
    "  192.168.1.30          ff-ff-ff-ff-ff-ff     dynamic   \r\n"
    "\r\n"
    "Interface: 10.0.0.5 --- 0x9\r\n"
    "  Internet Address      Physical Address      Type\r\n"
    "  192.168.1.20          00-11-22-33-44-55     dynamic   \r\n"
    "  10.0.0.9              da-00-11-22-33-44     dynamic   \r\n";

TEST(ParseArpOutput, WindowsTable) {
  const ArpReading r = parse_arp_output(kWindowsOutput, "  \n", 0);
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].addr, "192.168.1.1");
  EXPECT_EQ(r.records[0].mac, "ec:30:dd:00:00:01");
  EXPECT_EQ(r.records[0].vendor, "eero");
  EXPECT_EQ(r.records[0].device_type, "router");
  EXPECT_EQ(r.records[0].category, "router");
  EXPECT_EQ(r.records[0].name, "");
  EXPECT_EQ(r.records[0].name_source, "arp");
  EXPECT_EQ(r.records[0].transports, std::vector<std::string>{"lan"});
  EXPECT_EQ(r.records[0].connected, true);
  // The first line for an address wins over the second interface's.
  EXPECT_EQ(r.records[1].addr, "192.168.1.20");
  EXPECT_EQ(r.records[1].vendor, "Raspberry Pi Foundation");
  EXPECT_EQ(r.records[1].device_type, "raspberry-pi");
  EXPECT_EQ(r.records[2].addr, "10.0.0.9");
  EXPECT_EQ(r.records[2].vendor, "Private / Randomized MAC");
  EXPECT_EQ(r.raw_lines, 16u);
  ASSERT_EQ(r.sample_lines.size(), 5u);
  EXPECT_EQ(r.sample_lines[0], "");  // an empty first line stays a sample line
  EXPECT_EQ(r.sample_lines[1], "Interface: 192.168.1.23 --- 0x7");
  EXPECT_EQ(r.sample_lines[3], "192.168.1.1           ec-30-dd-00-00-01     dynamic");
  EXPECT_EQ(r.error_text, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ParseArpOutput, BsdTable) {
  const ArpReading r = parse_arp_output(
      "router.local (192.168.1.1) at 4c:5e:c:1:2:3 on en0 ifscope [ethernet]\n"
      "? (192.168.1.40) at 0:11:32:aa:bb:cc on en0 ifscope [ethernet]\n"
      "? (192.168.1.41) at (incomplete) on en0 ifscope [ethernet]\n"
      "? (192.168.1.255) at ff:ff:ff:ff:ff:ff on en0 ifscope [ethernet]\n",
      "", 0);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].name, "router");
  EXPECT_EQ(r.records[0].hostname, "router");
  EXPECT_EQ(r.records[0].mac, "4c:5e:0c:01:02:03");
  EXPECT_EQ(r.records[0].vendor, "MikroTik");
  EXPECT_EQ(r.records[1].name, "");
  EXPECT_EQ(r.records[1].vendor, "Synology");
  EXPECT_EQ(r.records[1].device_type, "nas");
  EXPECT_EQ(r.raw_lines, 4u);
}

TEST(ParseArpOutput, BadInputGivesNoRecords) {
  const std::string_view outputs[] = {
      "",
      "\n\n\n",
      std::string_view("\xff\xfe\x00garbage\x80\x81\n\xc3(192.168.1.2) at\n", 31),
      "router (192.168.1.1) at\n",
      "? (192.168.1.3 at aa:bb:cc:dd:ee:ff\n",
      "192.168.1.4\n",
      "192.168.1.5 ff-ff-ff-ff-ff-ff static\n",
      "IP address       HW type     Flags       HW address            Mask     Device\n",
      "  Internet Address      Physical Address      Type\n",
  };
  for (std::string_view out : outputs) {
    const ArpReading r = parse_arp_output(out, "", 1);
    EXPECT_TRUE(r.records.empty()) << out;
  }
  const ArpReading trunc = parse_arp_output("  192.168.1.2   aa-bb-c", "", 0);
  ASSERT_EQ(trunc.records.size(), 1u);
  EXPECT_EQ(trunc.records[0].mac, "aa:bb:c");
  EXPECT_EQ(trunc.records[0].vendor, "");
  EXPECT_EQ(trunc.raw_lines, 1u);
}

TEST(ReadArpTable, RunsTheToolWithATimeLimit) {
  platform::FakeProcessRunner tools;
  tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    platform::ProcessOutput out;
    out.exit_code = 1;
    out.out = "  192.168.1.1  aa-bb-cc-dd-ee-ff  dynamic\n";
    out.err = "  The ARP entry addition failed.\n";
    return out;
  });
  platform::FakeNetwork net;
  const ArpReading r = read_arp_table(LanSeams{&tools, &net});
  ASSERT_EQ(tools.calls().size(), 1u);
  EXPECT_EQ(tools.calls()[0], kArpCommand);
  EXPECT_EQ(tools.call_options()[0].timeout, kArpToolTimeout) << "a hung tool must not stall the scan";
  EXPECT_TRUE(tools.call_options()[0].capture);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.error_text, "The ARP entry addition failed.");
  ASSERT_EQ(r.records.size(), 1u);
}

TEST(ReadArpTable, StartFailureAndHungTool) {
  platform::FakeProcessRunner tools;  // no handler: the tool cannot be started
  platform::FakeNetwork net;
  const ArpReading failed = read_arp_table(LanSeams{&tools, &net});
  EXPECT_FALSE(failed.exit_code.has_value());
  EXPECT_EQ(failed.error_text, "No such file or directory (os error 2)");
  EXPECT_EQ(failed.raw_lines, 0u);

  tools.set_handler([](const std::vector<std::string>&) -> Result<platform::ProcessOutput> {
    platform::ProcessOutput out;
    out.exit_code = 137;
    out.timed_out = true;
    out.out = "  192.168.1.1  aa-bb-cc-dd-ee-ff  dynamic\n";
    return out;
  });
  const ArpReading hung = read_arp_table(LanSeams{&tools, &net});
  EXPECT_EQ(hung.records.size(), 1u);
  EXPECT_EQ(hung.exit_code, 137);
  EXPECT_NE(hung.error_text.find("ended after"), std::string::npos) << hung.error_text;
}

}  // namespace
}  // namespace cv::lan
