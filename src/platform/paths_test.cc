#include "platform/paths.h"

#include <cstdlib>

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
