#include "diag/diagnostics_report.h"

#include <random>

#include <gtest/gtest.h>

#include "diag/activity_log.h"
#include "platform/paths.h"

namespace cv::diag {
namespace {

namespace fs = std::filesystem;

ReportInputs inputs() {
  ReportInputs in;
  in.version = "0.1.15";
  in.network = Json{{"lan_ip", "10.0.0.5"}, {"ssid_redacted", false}};
  in.permissions = Json{{"platform", "windows"}};
  in.relay = Json{{"running", true}, {"server_url", "https://s.example"}};
  in.executable_path = "/opt/corvantis/corvantis";
  in.log_file_path = "/home/u/.corvantis/durudadaz.log";
  return in;
}

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

TEST(DiagnosticsReport, MembersComeOutSortedWithTheirForms) {
  DiagCopies copies;
  copies.uptime_sec = 7;
  copies.logs.push_back({1, 0, "relay", "info", "first"});
  copies.logs.push_back({2, 3, "lan", "warn", "second"});
  copies.relay_trace.connect_attempts = 4;
  const auto text = json_compact(diagnostics_report(inputs(), copies));

  const auto report = parse_strict(text);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(keys(*report), (std::vector<std::string>{"app", "arch", "executable_path", "last_scan", "log_file_path",
                                                     "logs", "network", "os", "permissions", "relay", "relay_trace",
                                                     "translocated", "uptime_sec", "version"}));
  EXPECT_EQ("corvantis-companion", (*report)["app"]);
  EXPECT_EQ("windows", (*report)["os"]);
  EXPECT_EQ("x86_64", (*report)["arch"]);
  EXPECT_EQ(7u, (*report)["uptime_sec"]);
  EXPECT_EQ(false, (*report)["translocated"]);
  EXPECT_TRUE((*report)["last_scan"].is_null());
  EXPECT_EQ(inputs().relay, (*report)["relay"]);
  EXPECT_EQ(inputs().network, (*report)["network"]);
  // Oldest first, each entry with the five fields of the log record.
  EXPECT_NE(std::string::npos,
            text.find(R"("logs":[{"category":"relay","level":"info","msg":"first","ts_ms":1,"uptime_sec":0},)"
                      R"({"category":"lan","level":"warn","msg":"second","ts_ms":2,"uptime_sec":3}])"))
      << text;
  EXPECT_NE(std::string::npos, text.find(R"("relay_trace":{"connect_attempts":4,"last_error":"","last_stage":"idle",)"
                                         R"("last_updated_ms":0,"last_ws_url_redacted":""})"))
      << text;
}

TEST(DiagnosticsReport, TranslocationIsATestOnForwardSlashPaths) {
  const std::pair<std::string_view, bool> cases[] = {
      {"/private/var/folders/ab/T/AppTranslocation/X/corvantis.app", true},
      {"/Volumes/corvantis/corvantis.app/Contents/MacOS/corvantis", true},
      {"/tmp/private/var/folders/x", true},
      {"/opt/corvantis/corvantis", false},
      {"C:\\Program Files\\corvantis\\corvantis.exe", false},
      {"/home/u/Volumes/corvantis", false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(expected, is_translocated(path)) << path;
}

class DiagnosticsStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    profile_ = fs::temp_directory_path() / ("cv-report-" + std::to_string(rd()));
    fs::create_directories(profile_);
    override_.emplace(profile_);
    empty_activity_log();
  }
  void TearDown() override {
    lock_diag_state()->last_scan.reset();
    override_.reset();
    fs::remove_all(profile_);
  }
  fs::path profile_;
  std::optional<platform::ScopedProfileOverride> override_;
};

TEST_F(DiagnosticsStateTest, ClearingEmptiesTheLogButKeepsTraceAndLastScan) {
  record_relay_stage("connecting", "refused", "wss://s.example/ws/agent?token=cv_dev_secret", true);
  lock_diag_state()->last_scan = Json{{"total_hosts", 3}};
  diag_log("lan", "info", "scan done");

  auto before = durudadaz_diagnostics(inputs());
  ASSERT_EQ(1u, before["logs"].size());
  EXPECT_EQ("scan done", before["logs"][0]["msg"]);
  EXPECT_EQ((Json{{"total_hosts", 3}}), before["last_scan"]);
  EXPECT_EQ(std::string::npos, before["relay_trace"].dump().find("secret"));

  EXPECT_EQ((Json{{"ok", true}}), clear_activity_log());
  auto after = durudadaz_diagnostics(inputs());
  EXPECT_EQ(Json::array(), after["logs"]);
  EXPECT_EQ(before["relay_trace"], after["relay_trace"]);
  EXPECT_EQ(before["last_scan"], after["last_scan"]);
  EXPECT_EQ(0u, fs::file_size(profile_ / ".corvantis" / "durudadaz.log"));
}

TEST_F(DiagnosticsStateTest, PathTextsAreEmptyWhereThereIsNoFile) {
  EXPECT_EQ((profile_ / ".corvantis" / "durudadaz.log").string(), log_file_path_text());
  platform::ScopedProfileOverride none(std::nullopt);
  EXPECT_EQ("", log_file_path_text());
  EXPECT_TRUE(fs::path(executable_path_text()).is_absolute());
}

}  // namespace
}  // namespace cv::diag
