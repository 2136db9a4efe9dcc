#include "platform/clock.h"

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

using std::chrono::system_clock;

TEST(UnixMillis, DropsRemainderAndClampsBeforeEpoch) {
  EXPECT_EQ(0u, unix_millis(system_clock::time_point{}));
  EXPECT_EQ(0u, unix_millis(system_clock::time_point{} - std::chrono::milliseconds(1)));
  EXPECT_EQ(0u, unix_millis(system_clock::time_point{} - std::chrono::hours(24 * 365)));
  EXPECT_EQ(1u, unix_millis(system_clock::time_point{} + std::chrono::microseconds(1999)));
  EXPECT_EQ(1'700'000'000'123u, unix_millis(system_clock::time_point{} + std::chrono::milliseconds(1'700'000'000'123)));
}

TEST(WallClock, AgreesWithTheStandardClock) {
  const auto before = unix_millis(system_clock::now());
  const auto ours = unix_millis(wall_clock_now());
  const auto after = unix_millis(system_clock::now());
  EXPECT_LE(before, ours);
  EXPECT_LE(ours, after);
}

}  // namespace
}  // namespace cv::platform
