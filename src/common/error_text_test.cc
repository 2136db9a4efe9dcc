#include "common/error_text.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(OsErrorText, SystemMessageThenCode) {
  EXPECT_EQ("No such file or directory (os error 2)", os_error_text(ENOENT));
  EXPECT_EQ("Permission denied (os error 13)", os_error_text(EACCES));
  const std::string unknown = os_error_text(98765);
  EXPECT_NE(std::string::npos, unknown.find("98765 (os error 98765)")) << unknown;
  errno = EEXIST;
  EXPECT_EQ("File exists (os error 17)", last_os_error_text());
}

TEST(ExitStatusText, DecimalUnlessTopBitSet) {
  EXPECT_EQ("exit code: 0", exit_status_text(0));
  EXPECT_EQ("exit code: 1", exit_status_text(1));
  EXPECT_EQ("exit code: 2147483647", exit_status_text(0x7fffffffu));
  EXPECT_EQ("exit code: 0x80000000", exit_status_text(0x80000000u));
  EXPECT_EQ("exit code: 0xc0000005", exit_status_text(0xC0000005u));
}

}  // namespace
}  // namespace cv
