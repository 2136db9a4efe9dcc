#include "main/prefs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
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
