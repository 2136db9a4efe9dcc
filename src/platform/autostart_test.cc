#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/paths.h"

namespace cv::platform {
namespace {

TEST(WindowsAutostart, RegCommandLines) {
  EXPECT_EQ(windows_autostart_add_argv("C:\\Program Files\\corvantis\\corvantis.exe"),
            (std::vector<std::string>{"reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                                      "corvantis", "/t", "REG_SZ", "/d",
                                      "\"C:\\Program Files\\corvantis\\corvantis.exe\"", "/f"}));
  EXPECT_EQ(windows_autostart_delete_argv(),
            (std::vector<std::string>{"reg", "delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                                      "corvantis", "/f"}));
}

TEST(AutostartEntry, ExecIsQuotedAndEscaped) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/corvantis/corvantis", "Exec=\"/opt/corvantis/corvantis\""},
      {"/home/a b/corvantis", "Exec=\"/home/a b/corvantis\""},
      {"/x/100%/c", "Exec=\"/x/100%%/c\""},
      {"/x/$HOME/`id`/c", "Exec=\"/x/\\\\$HOME/\\\\`id\\\\`/c\""},
      {"/x/\"q\"/c", "Exec=\"/x/\\\\\"q\\\\\"/c\""},
      {"/x/back\\slash", "Exec=\"/x/back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) {
    auto text = autostart_entry_text(c.path);
    ASSERT_TRUE(text.ok()) << c.path;
    EXPECT_NE(text->find(std::string("\n") + c.exec + "\n"), std::string::npos) << *text;
    EXPECT_EQ(text->rfind("[Desktop Entry]\n", 0), 0u);
  }
  EXPECT_FALSE(autostart_entry_text("/x/new\nline").ok());
  EXPECT_FALSE(autostart_entry_text("/x/\xff").ok());
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("autostart-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    profile_.emplace(root_);
  }
  void TearDown() override {
    profile_.reset();
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path entry() const { return root_ / ".config" / "autostart" / "corvantis.desktop"; }

  std::filesystem::path root_;
  std::optional<ScopedProfileOverride> profile_;
};

TEST_F(XdgAutostartTest, AddWritesTheEntryAndRemoveDeletesIt) {
  EXPECT_EQ(autostart_entry_path(), entry());
  ASSERT_TRUE(system_autostart().add("/opt/corvantis/corvantis").ok());
  std::ifstream in(entry());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, autostart_entry_text("/opt/corvantis/corvantis").value());
  EXPECT_TRUE(system_autostart().remove().ok());
  EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(XdgAutostartTest, AddReplacesLinksInsteadOfWritingThroughThem) {
  const auto outside = root_ / "outside.txt";
  std::ofstream(outside) << "precious";
  std::filesystem::create_directories(entry().parent_path());
  std::filesystem::create_symlink(outside, entry());
  std::filesystem::create_symlink(outside, entry().string() + ".tmp");
  ASSERT_TRUE(system_autostart().add("/opt/corvantis/corvantis").ok());
  std::ifstream in(outside);
  EXPECT_EQ("precious", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry())));
}

TEST_F(XdgAutostartTest, RemovingAMissingEntrySucceeds) {
  EXPECT_TRUE(system_autostart().remove().ok());
  EXPECT_TRUE(system_autostart().remove().ok());
}

TEST_F(XdgAutostartTest, AFailedWriteIsAnError) {
  // A plain file where the autostart folder belongs.
  std::filesystem::create_directories(root_ / ".config");
  std::ofstream(root_ / ".config" / "autostart") << "x";
  auto status = system_autostart().add("/opt/corvantis/corvantis");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("(os error "), std::string::npos) << status.message();
}

TEST(XdgAutostartNoProfile, AddFailsRemoveSucceeds) {
  ScopedProfileOverride none(std::nullopt);
  EXPECT_FALSE(system_autostart().add("/opt/corvantis/corvantis").ok());
  EXPECT_TRUE(system_autostart().remove().ok());
}

}  // namespace
}  // namespace cv::platform
