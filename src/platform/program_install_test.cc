#include "platform/program_install.h"

#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("cv-install-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(ProgramInstall, ReplacesTheFileKeepingItsPermissionsAndLeavesNothingElse) {
  const auto program = dir_ / "corvantis";
  std::ofstream(program) << "old";
  fs::permissions(program, fs::perms(04711));  // set-uid is not carried over
  ASSERT_TRUE(replace_program_file(program, std::string("new\0bytes", 9)).ok());
  EXPECT_EQ(std::string("new\0bytes", 9), slurp(program));
  EXPECT_EQ(fs::perms(0711), fs::status(program).permissions() & fs::perms::mask);
  EXPECT_EQ(1u, entries());
}

TEST_F(ProgramInstall, ALinkAtTheProgramsNameIsReplacedNotWrittenThrough) {
  const auto target = dir_ / "elsewhere";
  std::ofstream(target) << "keep me";
  const auto program = dir_ / "corvantis";
  fs::create_symlink(target, program);
  ASSERT_TRUE(replace_program_file(program, "new").ok());
  EXPECT_FALSE(fs::is_symlink(program));
  EXPECT_EQ("new", slurp(program));
  EXPECT_EQ("keep me", slurp(target));
}

TEST_F(ProgramInstall, AFolderThatCannotTakeTheUpdateIsAnErrorAndChangesNothing) {
  auto status = replace_program_file(dir_ / "missing" / "corvantis", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(0u, status.message().find("cannot make the update folder beside ")) << status.message();
  // A folder in the program's place: the rename fails, the staging is gone.
  fs::create_directories(dir_ / "corvantis" / "inside");
  status = replace_program_file(dir_ / "corvantis", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(0u, status.message().find("cannot put the update in place of ")) << status.message();
  EXPECT_EQ(1u, entries());
}

}  // namespace
}  // namespace cv::platform
