#include "platform/program_path.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace cv::platform {
namespace {

constexpr const char* kReplaceSelf = "CV_PROGRAM_PATH_REPLACE_SELF";

TEST(CurrentProgramPath, IsTheRunningTestBinary) {
  auto path = current_program_path();
  ASSERT_TRUE(path.ok()) << path.message();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_TRUE(std::filesystem::exists(*path));
}

// Run in a copy of this binary by the test below: resolves the path, has its
// own file replaced as an update does, and prints the path it then reports.
TEST(CurrentProgramPath, ChildReplacesItsOwnFile) {
  if (std::getenv(kReplaceSelf) == nullptr) GTEST_SKIP() << "runs as the child of StaysTheSameAfterTheFileIsReplaced";
  auto before = current_program_path();
  ASSERT_TRUE(before.ok());
  auto fresh = before->string() + ".new";
  std::filesystem::copy_file(*before, fresh);
  std::filesystem::rename(fresh, *before);
  auto after = current_program_path();
  ASSERT_TRUE(after.ok());
  std::printf("PATH=%s\n", after->c_str());
}

TEST(CurrentProgramPath, StaysTheSameAfterTheFileIsReplaced) {
  auto self = current_program_path();
  ASSERT_TRUE(self.ok());
  auto dir = std::filesystem::temp_directory_path() / ("program-path-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto copy = dir / "program";
  std::filesystem::copy_file(*self, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

  ::setenv(kReplaceSelf, "1", 1);
  auto run = system_process_runner().run({copy.string(), "--gtest_filter=CurrentProgramPath.ChildReplacesItsOwnFile"},
                                         ProcessOptions{});
  ::unsetenv(kReplaceSelf);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(0u, run->exit_code) << run->out << run->err;
  EXPECT_NE(std::string::npos, run->out.find("PATH=" + copy.string() + "\n")) << run->out;
}

}  // namespace
}  // namespace cv::platform
