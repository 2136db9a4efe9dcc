#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace cv::platform {
namespace {

TEST(RunOnThreadAndJoin, RunsOnANewThreadWithTheStackAskedFor) {
  constexpr std::size_t kStack = std::size_t{8} * 1024 * 1024;
  std::thread::id ran_on;
  std::size_t stack = 0;
  char name[32] = {};
  auto status = run_on_thread_and_join("a-rather-long-thread-name", kStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_GE(stack, kStack);
  EXPECT_STREQ(name, "a-rather-long-t");
}

TEST(RunOnThreadAndJoin, AThreadThatCannotBeMadeIsAnErrorAndRunsNothing) {
  bool ran = false;
  // No address space holds a stack this large.
  auto status = run_on_thread_and_join("huge", std::size_t{1} << 60, [&] { ran = true; });
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("(os error "), std::string::npos) << status.message();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace cv::platform
