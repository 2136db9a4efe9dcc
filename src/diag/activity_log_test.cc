#include "diag/activity_log.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace cv::diag {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Runs body(0) .. body(n - 1) on n threads that start at the same moment.
void run_together(int n, const std::function<void(int)>& body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([t, n, &ready, &body] {
      ready.fetch_add(1);
      while (ready.load() < n) std::this_thread::yield();
      body(t);
    });
  }
  for (auto& th : threads) th.join();
}

// A fresh profile folder for each test, and an empty activity log.
class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    profile_ = fs::temp_directory_path() / ("cv-diag-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(profile_);
    override_.emplace(profile_);
    empty_activity_log();
  }
  void TearDown() override {
    override_.reset();
    std::error_code ec;
    fs::remove_all(profile_, ec);
  }

  fs::path log_path() const { return profile_ / ".corvantis" / "durudadaz.log"; }
  static std::vector<DiagEntry> entries() { return lock_diag_state()->logs.snapshot(); }

  fs::path profile_;
  std::optional<platform::ScopedProfileOverride> override_;
};

TEST_F(ActivityLogTest, EntryIsTrimmedRedactedAndWrittenAsOneRecord) {
  const auto before = now_ms();
  diag_log("relay", "warn", "  \n connect failed token=abc cv_dev_12345678\t\u3000");
  auto all = entries();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ("relay", all[0].category);
  EXPECT_EQ("warn", all[0].level);
  EXPECT_EQ("connect failed token=[redacted] cv_dev_1234\u2026[redacted]", all[0].msg);
  EXPECT_GE(all[0].ts_ms, before);

  EXPECT_EQ(format_log_record(all[0]), read_file(log_path()));
  EXPECT_EQ(std::to_string(all[0].ts_ms) + " [+" + std::to_string(all[0].uptime_sec) +
                "s] [warn] [relay] connect failed token=[redacted] cv_dev_1234\u2026[redacted]\n",
            read_file(log_path()));
}

TEST_F(ActivityLogTest, InteriorLineBreaksAreEscapedAndBlankMessagesAreEmpty) {
  diag_log("lan", "info", "\t\r\n ");
  relay_log("error", "first\nsecond");
  relay_log_info(" started ");
  auto all = entries();
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ("", all[0].msg);
  EXPECT_EQ("first\\nsecond", all[1].msg);
  EXPECT_EQ("relay", all[1].category);
  EXPECT_EQ("error", all[1].level);
  EXPECT_EQ("started", all[2].msg);
  EXPECT_EQ("info", all[2].level);

  const std::regex record(R"(\d+ \[\+\d+s\] \[info\] \[lan\] )");
  auto lines = split_lines(read_file(log_path()));
  ASSERT_EQ(3u, lines.size());
  EXPECT_TRUE(std::regex_match(lines[0], record)) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("[error] [relay] first\\nsecond"));
}

TEST_F(ActivityLogTest, OutsideTextCannotForgeARecord) {
  // A page-given address that carries a line break and a record of its own.
  const std::string forged = "1700000000000 [+0s] [error] [relay] enrolled cv_dev_stolen";
  for (const std::string sep : {"\n", "\r\n", "\r", "\u2028", "\u0085", "\x0b"}) {
    diag_log("ping", "info", "ping 10.0.0.1" + sep + forged + " ok");
  }
  auto lines = split_lines(read_file(log_path()));
  ASSERT_EQ(6u, lines.size());
  for (const auto& line : lines) {
    EXPECT_NE(std::string::npos, line.find("[info] [ping] ping 10.0.0.1\\")) << line;
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\x0b")) << line;
    EXPECT_EQ(std::string::npos, line.find("\u2028")) << line;
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(ActivityLogTest, LongMessagesAreCutWithAMarker) {
  const std::string a_max = std::string(kLogMessageMaxChars, 'a');
  struct Case {
    const char* name;
    std::string msg;
    std::string want;
  } cases[] = {
      {"at the limit, kept whole", a_max, a_max},
      {"one over", a_max + "a", a_max + "\u2026[truncated]"},
      // 8 MiB of two-byte characters, as a page-given address might be.
      {"counted in characters", "ping " + repeat("\u00e9", 4 << 20),
       "ping " + repeat("\u00e9", kLogMessageMaxChars - 5) + "\u2026[truncated]"},
      {"a value cut in two is still masked", "ping token=" + std::string(kLogMessageMaxChars * 4, 'x'),
       "ping token=[redacted]\u2026[truncated]"},
      {"trailing blanks trimmed before counting", a_max + "   \n", a_max},
  };
  for (const auto& c : cases) {
    diag_log("ping", "info", c.msg);
    EXPECT_EQ(c.want, entries().back().msg) << c.name;
    EXPECT_EQ(format_log_record(entries().back()), split_lines(read_file(log_path())).back() + "\n") << c.name;
  }
}

TEST_F(ActivityLogTest, KeepsTheNewest250InMemoryAndEveryRecordInTheFile) {
  for (int i = 1; i <= 251; ++i) diag_log("ping", "info", "n" + std::to_string(i));
  auto all = entries();
  ASSERT_EQ(250u, all.size());
  EXPECT_EQ("n2", all.front().msg);
  EXPECT_EQ("n251", all.back().msg);
  EXPECT_EQ(251u, split_lines(read_file(log_path())).size());
}

TEST_F(ActivityLogTest, RotatesOnlyAboveTheLimit) {
  write_file(log_path(), std::string(kLogFileLimitBytes, 'a'));
  diag_log("lan", "info", "at limit");
  const std::string kept = read_file(log_path());
  EXPECT_EQ(kLogFileLimitBytes + format_log_record(entries().back()).size(), kept.size());
  EXPECT_EQ(std::string(kLogFileLimitBytes, 'a'), kept.substr(0, kLogFileLimitBytes));

  write_file(log_path(), std::string(kLogFileLimitBytes + 1, 'a'));
  diag_log("lan", "info", "over limit");
  EXPECT_EQ("[rotated log exceeding 262144 bytes]\n" + format_log_record(entries().back()), read_file(log_path()));
}

TEST_F(ActivityLogTest, MissingFolderIsCreatedByTheFirstAppend) {
  ASSERT_FALSE(fs::exists(profile_ / ".corvantis"));
  diag_log("prefs", "error", "autostart failed");
  EXPECT_TRUE(fs::is_regular_file(log_path()));
  EXPECT_EQ(log_path(), log_file_path());
}

TEST_F(ActivityLogTest, WithoutProfileFolderEntriesStayInMemoryOnly) {
  {
    platform::ScopedProfileOverride none(std::nullopt);
    EXPECT_FALSE(log_file_path().has_value());
    diag_log("lan", "info", "kept anyway");
    empty_activity_log();  // touches no file either
    diag_log("lan", "info", "after clearing");
  }
  auto all = entries();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ("after clearing", all[0].msg);
  EXPECT_FALSE(fs::exists(profile_ / ".corvantis"));
}

TEST_F(ActivityLogTest, UnwritableLogPathIsIgnored) {
  // A folder where the file should be: every file step fails.
  fs::create_directories(log_path());
  diag_log("lan", "warn", "still in memory");
  ASSERT_EQ(1u, entries().size());
  EXPECT_TRUE(fs::is_directory(log_path()));
}

// Something planted in place of the log file: appending (rotation included)
// and clearing leave it, and whatever it points at, exactly as they were.
TEST_F(ActivityLogTest, NeverWritesThroughWhatStandsInPlaceOfTheFile) {
  const fs::path elsewhere = profile_ / "elsewhere.txt";
  const std::string precious(360000, 'p');  // over the rotation limit
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"link to a large file", [&] { fs::create_symlink(elsewhere, log_path()); }},
      {"dangling link", [&] { fs::create_symlink(profile_ / "nothing-here", log_path()); }},
      {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(log_path().c_str(), 0600)); }},
  };
  for (const auto& c : cases) {
    write_file(elsewhere, precious);
    fs::create_directories(log_path().parent_path());
    c.plant();
    diag_log("lan", "info", "appended");
    empty_activity_log();
    diag_log("lan", "info", "after clearing");

    EXPECT_EQ(precious, read_file(elsewhere)) << c.name;
    EXPECT_FALSE(fs::exists(profile_ / "nothing-here")) << c.name;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(log_path()))) << c.name;
    EXPECT_EQ(1u, entries().size()) << c.name;
    fs::remove(log_path());
  }
}

TEST_F(ActivityLogTest, EmptyingClearsMemoryAndFileButNotTheTrace) {
  record_relay_stage("connected", "e", "u", false);
  const RelayDiagnostics trace = lock_diag_state()->relay_trace;
  lock_diag_state()->last_scan = Json{{"total_hosts", 1}};
  diag_log("lan", "info", "one");
  diag_log("lan", "info", "two");

  empty_activity_log();
  EXPECT_TRUE(entries().empty());
  ASSERT_TRUE(fs::exists(log_path()));
  EXPECT_EQ(0u, fs::file_size(log_path()));
  EXPECT_EQ(trace, lock_diag_state()->relay_trace);
  EXPECT_TRUE(lock_diag_state()->last_scan.has_value());
  lock_diag_state()->last_scan.reset();

  diag_log("lan", "info", "three");
  EXPECT_EQ(1u, split_lines(read_file(log_path())).size());
}

TEST_F(ActivityLogTest, EmptyingWithoutFolderCreatesNothing) {
  empty_activity_log();
  EXPECT_FALSE(fs::exists(profile_ / ".corvantis"));
}

TEST_F(ActivityLogTest, ConcurrentWritersLoseNoRecordAndRotateOnce) {
  // Start over the limit, so that every thread's first append sees a file to
  // rotate; the records together stay well below the limit.
  write_file(log_path(), std::string(kLogFileLimitBytes + 1, 'z'));
  constexpr int kThreads = 16;
  constexpr int kPerThread = 100;
  run_together(kThreads, [](int t) {
    for (int i = 0; i < kPerThread; ++i) {
      diag_log("lan", "info", "writer " + std::to_string(t) + " record " + std::to_string(i));
    }
  });

  auto lines = split_lines(read_file(log_path()));
  ASSERT_EQ(1u + kThreads * kPerThread, lines.size());
  EXPECT_EQ("[rotated log exceeding 262144 bytes]", lines[0]);
  const std::regex record(R"(\d+ \[\+\d+s\] \[info\] \[lan\] (writer \d+ record \d+))");
  std::set<std::string> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, record)) << "line " << i << ": " << lines[i];
    EXPECT_TRUE(seen.insert(m[1]).second) << "doubled: " << lines[i];
  }
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kPerThread), seen.size());

  auto all = entries();
  ASSERT_EQ(kActivityLogCapacity, all.size());
  std::set<std::string> in_memory;
  for (const auto& e : all) in_memory.insert(e.msg);
  EXPECT_EQ(kActivityLogCapacity, in_memory.size());
}

TEST_F(ActivityLogTest, SimultaneousFirstAppendsToAnOversizedFileRotateOnce) {
  // Each round: every thread finds the file over the limit at about the same
  // moment; exactly one of them may rotate it.
  constexpr int kRounds = 40;
  constexpr int kThreads = 12;
  for (int round = 0; round < kRounds; ++round) {
    write_file(log_path(), std::string(kLogFileLimitBytes + 1, 'z'));
    run_together(kThreads, [](int t) { diag_log("lan", "info", "round writer " + std::to_string(t)); });
    auto lines = split_lines(read_file(log_path()));
    ASSERT_EQ(1u + kThreads, lines.size()) << "round " << round;
    ASSERT_EQ("[rotated log exceeding 262144 bytes]", lines[0]) << "round " << round;
  }
}

}  // namespace
}  // namespace cv::diag
