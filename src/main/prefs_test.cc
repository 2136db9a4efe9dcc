#include "main/prefs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "diag/activity_log.h"
#include "platform/paths.h"

namespace cv::shell {
namespace {

struct ParseCase {
  const char* name;
  std::string text;
  DurudadazPrefs want;
};

TEST(ParsePrefs, AcceptsWhatTheReaderAllowsAndFallsBackWhole) {
  const DurudadazPrefs none{false, false};
  const ParseCase cases[] = {
      {"written form", "{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": true\n}", {true, true}},
      {"one key", R"({"launch_at_login": true})", {false, true}},
      {"empty object", "{}", none},
      {"key twice", R"({"hide_dock_icon": true, "hide_dock_icon": false})", none},
      {"number flag", R"({"hide_dock_icon": 1})", none},
      {"null flag", R"({"hide_dock_icon": true, "launch_at_login": null})", none},
      {"text flag", R"({"launch_at_login": "true"})", none},
      {"other members skipped", R"({"hide_dock_icon": true, "extra": [1, {"a": null}]})", {true, false}},
      {"key case matters", R"({"Hide_Dock_Icon": true})", none},
      {"array of one", "[true]", {true, false}},
      {"array of two", "[false, true]", {false, true}},
      {"empty array", "[]", none},
      {"array of three", "[true, true, false]", none},
      {"array with null", "[true, null]", none},
      {"trailing white space", "{\"hide_dock_icon\": true}\n  \t\r\n", {true, false}},
      {"leading white space", " \n{\"hide_dock_icon\": true}", {true, false}},
      {"trailing text", "{\"hide_dock_icon\": true}x", none},
      {"two values", "{\"hide_dock_icon\": true} {}", none},
      {"empty file", "", none},
      {"byte-order mark", "\xEF\xBB\xBF{\"hide_dock_icon\": true}", none},
      {"not UTF-8", "{\"hide_dock_icon\": true, \"x\": \"\xff\"}", none},
      {"not JSON", "hide_dock_icon=true", none},
      {"bare true", "true", none},
      {"bare string", "\"x\"", none},
      {"null", "null", none},
      {"cut short", "{\"hide_dock_icon\": tr", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_prefs(c.text), c.want) << c.name;
  }
}

TEST(FormatPrefs, WritesTheExactBytes) {
  EXPECT_EQ(format_prefs({true, false}), "{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": false\n}");
  EXPECT_EQ(format_prefs({false, true}), "{\n  \"hide_dock_icon\": false,\n  \"launch_at_login\": true\n}");
  for (bool h : {false, true}) {
    for (bool l : {false, true}) EXPECT_EQ(parse_prefs(format_prefs({h, l})), (DurudadazPrefs{h, l}));
  }
}

TEST(DesktopPrefsPayload, GoesOutCompactWithSortedKeys) {
  EXPECT_EQ(json_compact(DesktopPrefsPayload::from({false, true}).to_json()),
            R"({"hide_dock_icon":false,"launch_at_login":true,"platform":"windows"})");
}

class PrefsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("prefs-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    profile_.emplace(root_);
  }
  void TearDown() override {
    profile_.reset();
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path file() const { return root_ / ".corvantis" / "durudadaz-prefs.json"; }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::string& text) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }

  std::filesystem::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
};

TEST_F(PrefsFileTest, FirstRunReadsDefaultsAndWritesNothing) {
  EXPECT_EQ(load_prefs(), DurudadazPrefs{});
  EXPECT_FALSE(std::filesystem::exists(root_ / ".corvantis"));
}

TEST_F(PrefsFileTest, SaveCreatesTheFolderAndLoadReadsItBack) {
  save_prefs({true, false});
  EXPECT_EQ(read(file()), "{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": false\n}");
  EXPECT_EQ(load_prefs(), (DurudadazPrefs{true, false}));
  save_prefs({false, true});
  EXPECT_EQ(load_prefs(), (DurudadazPrefs{false, true}));
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(file().parent_path())) EXPECT_EQ(file(), e.path());
}

TEST_F(PrefsFileTest, SaveReplacesALinkInsteadOfWritingThroughIt) {
  const auto outside = root_ / "outside.txt";
  std::ofstream(outside) << "precious";
  std::filesystem::create_directories(file().parent_path());
  std::filesystem::create_symlink(outside, file());
  // Where a fixed temporary name would have been.
  std::filesystem::create_symlink(outside, file().string() + ".tmp");
  save_prefs({true, true});
  EXPECT_EQ("precious", read(outside));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file())));
  EXPECT_EQ(load_prefs(), (DurudadazPrefs{true, true}));
}

// Anything but a regular file at the path reads as no file, at once, with a
// line in the activity log; nothing is changed.
TEST_F(PrefsFileTest, OnlyARegularFileIsRead) {
  const auto valid = root_ / "valid.json";
  std::ofstream(valid) << R"({"hide_dock_icon": true})";
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(file()); }},
      {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(file().c_str(), 0600)); }},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file()); }},
      {"link to a valid file", [&] { std::filesystem::create_symlink(valid, file()); }},
      {"huge file", [&] { write(R"({"hide_dock_icon": true})" + std::string(kPrefsFileMaxBytes, ' ')); }},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(file().parent_path());
    c.plant();
    diag::empty_activity_log();
    auto loaded = std::async(std::launch::async, [] { return load_prefs(); });
    if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the read blocked";
      std::ofstream(file()) << "";  // a writer lets the blocked read end
    }
    EXPECT_EQ(loaded.get(), DurudadazPrefs{}) << c.name;
    auto logs = diag::lock_diag_state()->logs.snapshot();
    ASSERT_EQ(1u, logs.size()) << c.name;
    EXPECT_EQ("prefs", logs[0].category);
    EXPECT_EQ("warn", logs[0].level);
    EXPECT_NE(std::string::npos, logs[0].msg.find("preferences file not read")) << logs[0].msg;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file()))) << c.name;
    std::filesystem::remove(file());
  }
  EXPECT_TRUE(std::filesystem::exists(valid));
}

TEST_F(PrefsFileTest, DamagedFileGivesDefaultsAndStaysUntilTheNextSave) {
  const std::string damaged = "{\"hide_dock_icon\": true,";
  write(damaged);
  EXPECT_EQ(load_prefs(), DurudadazPrefs{});
  EXPECT_EQ(read(file()), damaged);
  save_prefs({false, true});
  EXPECT_EQ(load_prefs(), (DurudadazPrefs{false, true}));
}

TEST_F(PrefsFileTest, UnwritableFolderIsIgnored) {
  // A file where the data folder should be: nothing can be written below it.
  std::ofstream(root_ / ".corvantis") << "x";
  save_prefs({true, true});
  EXPECT_EQ(load_prefs(), DurudadazPrefs{});
}

TEST(PrefsNoProfile, NeitherReadsNorWrites) {
  platform::ScopedProfileOverride none(std::nullopt);
  EXPECT_FALSE(prefs_path().has_value());
  save_prefs({true, true});
  EXPECT_EQ(load_prefs(), DurudadazPrefs{});
}

}  // namespace
}  // namespace cv::shell
