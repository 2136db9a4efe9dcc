#include "common/fatal.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(FatalErrorDeathTest, WritesTheMessageAndEndsTheProcess) {
  EXPECT_DEATH(fatal_error("blocking worker could not be started"), "blocking worker could not be started");
}

}  // namespace
}  // namespace cv
