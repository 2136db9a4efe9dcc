#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

// Sets or unsets one environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(ProfileDir, HomeWhenAbsoluteElsePasswordDatabase) {
  {
    ScopedEnv home("HOME", "/srv/someone");
    EXPECT_EQ(std::filesystem::path("/srv/someone"), profile_dir());
    EXPECT_EQ(std::filesystem::path("/srv/someone/.corvantis"), data_dir());
  }
  for (const char* bad : {"", "relative/home"}) {
    ScopedEnv home("HOME", bad);
    auto dir = profile_dir();
    // The password database of this machine has an absolute home folder for
    // the test's user; it is not the rejected value.
    if (dir) {
      EXPECT_TRUE(dir->is_absolute()) << *dir;
    }
  }
}

TEST(ProfileDir, OverridesNestAndRestore) {
  ScopedEnv home("HOME", "/home/real");
  {
    ScopedProfileOverride outer(std::filesystem::path("/tmp/outer"));
    EXPECT_EQ(std::filesystem::path("/tmp/outer/.corvantis"), data_dir());
    {
      ScopedProfileOverride none(std::nullopt);
      EXPECT_FALSE(profile_dir().has_value());
      EXPECT_FALSE(data_dir().has_value());
    }
    EXPECT_EQ(std::filesystem::path("/tmp/outer"), profile_dir());
  }
  EXPECT_EQ(std::filesystem::path("/home/real"), profile_dir());
}

// The data folder is used only when it is this user's own real folder (or
// not there yet, when the first write makes it owner-only); anything else in
// its place is refused, and nothing is made through it.
TEST(DataDir, OnlyTheUsersOwnFolderIsUsed) {
  namespace fs = std::filesystem;
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("cv-data-dir-" + std::to_string(rd()));
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* refusal;  // nullptr: the folder is used
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, nullptr},
      {"own folder", [](const fs::path& dir) { fs::create_directory(dir); }, nullptr},
      {"link to a folder", [&](const fs::path& dir) { fs::create_directory_symlink(elsewhere, dir); },
       "is a symbolic link"},
      {"dangling link", [&](const fs::path& dir) { fs::create_directory_symlink(root / "gone", dir); },
       "is a symbolic link"},
      {"file", [](const fs::path& dir) { std::ofstream(dir) << "x"; }, "is not a folder"},
      {"another user's folder",
       [](const fs::path& dir) {
         fs::create_directory(dir);
         // Only root can give a folder away; for other users the case shows
         // nothing and is skipped below.
         if (::geteuid() == 0) (void)::chown(dir.c_str(), 65534, 65534);
       },
       "belongs to another user"},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (std::string(c.what) == "another user's folder" && ::geteuid() != 0) continue;
    const fs::path profile = root / ("profile" + std::to_string(n++));
    fs::create_directories(profile);
    const fs::path dir = profile / ".corvantis";
    c.plant(dir);
    ScopedProfileOverride over(profile);
    if (!c.refusal) {
      EXPECT_EQ(data_dir(), dir) << c.what;
      EXPECT_EQ(data_dir_refusal(), std::nullopt) << c.what;
      EXPECT_EQ(make_data_dir(), dir) << c.what;
      continue;
    }
    EXPECT_EQ(data_dir(), std::nullopt) << c.what;
    EXPECT_EQ(make_data_dir(), std::nullopt) << c.what;
    auto why = data_dir_refusal();
    ASSERT_TRUE(why) << c.what;
    EXPECT_NE(why->find(dir.string() + " " + c.refusal), std::string::npos) << *why;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "a folder was made through the link";
  EXPECT_FALSE(fs::exists(root / "gone")) << "the dangling link's target was made";
  fs::remove_all(root);
}

TEST(DataDir, TheFirstWriteMakesItOwnerOnly) {
  namespace fs = std::filesystem;
  std::random_device rd;
  const fs::path profile = fs::temp_directory_path() / ("cv-data-dir-" + std::to_string(rd())) / "home";
  ScopedProfileOverride over(profile);
  const auto old_mask = ::umask(022);
  auto made = make_data_dir();
  ::umask(old_mask);
  ASSERT_EQ(made, profile / ".corvantis");
  struct stat st {};
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(profile.parent_path());
}

TEST(ComputerName, EnvironmentFirstThenHostName) {
  {
    ScopedEnv name("COMPUTERNAME", "  DESK-01 ");
    EXPECT_EQ("  DESK-01 ", computer_name());
  }
  ScopedEnv name("COMPUTERNAME", nullptr);
  auto host = computer_name();
  ASSERT_TRUE(host.has_value());
  EXPECT_FALSE(host->empty());
}

}  // namespace
}  // namespace cv::platform
