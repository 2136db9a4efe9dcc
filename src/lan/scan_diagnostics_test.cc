#include "lan/scan_diagnostics.h"

#include <gtest/gtest.h>

namespace cv::lan {
namespace {

TEST(ScanDiagnostics, BlockedTest) {
  struct Case {
    std::uint64_t arp, responders, eperm, unreach;
    bool blocked;
  } cases[] = {
      {0, 1, 1, 0, true},  {0, 0, 0, 2, true},  {0, 0, 0, 1, false},
      {0, 2, 1, 0, false}, {1, 0, 3, 3, false}, {0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan_looks_blocked(c.arp, c.responders, c.eperm, c.unreach), c.blocked)
        << c.arp << " " << c.responders << " " << c.eperm << " " << c.unreach;
  }
}

TEST(ScanDiagnostics, SummaryLineAndReportForm) {
  ScanDiagnostics d;
  d.ts_ms = 1700000000000;
  d.lan_ip = "192.168.1.23";
  d.arp_raw_lines = 7;
  d.arp_parsed_count = 4;
  d.warmup_reachable_count = 3;
  d.warmup_eperm_count = 1;
  d.serial_count = 2;
  d.total_hosts = 9;
  d.arp_sample_lines = {"", "a"};
  EXPECT_EQ(scan_summary_line(d),
            "scan ip=192.168.1.23 gw= arp_raw=7 arp_parsed=4 tcp_hits=3 eperm=1 ehostunreach=0 mdns=0 "
            "mdns_resolved=0 serial=2 total=9");
  EXPECT_EQ(json_compact(scan_diagnostics_json(d)),
            "{\"arp_exit_code\":null,\"arp_parsed_count\":4,\"arp_raw_lines\":7,\"arp_sample_lines\":[\"\",\"a\"],"
            "\"arp_stderr\":\"\",\"gateway\":\"\",\"lan_ip\":\"192.168.1.23\",\"local_network_blocked\":false,"
            "\"mdns_count\":0,\"serial_count\":2,\"total_hosts\":9,\"ts_ms\":1700000000000,"
            "\"warmup_ehostunreach_count\":0,\"warmup_eperm_count\":1,\"warmup_reachable_count\":3}");
  d.arp_exit_code = -1;
  EXPECT_EQ(scan_diagnostics_json(d)["arp_exit_code"], -1);
}

}  // namespace
}  // namespace cv::lan
