#include "platform/process.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

using namespace std::chrono_literals;

Result<ProcessOutput> sh(const std::string& script, ProcessOptions options = {}) {
  return system_process_runner().run({"/bin/sh", "-c", script}, options);
}

TEST(SystemProcessRunner, CapturesBothStreamsAndExitCode) {
  auto r = sh("printf 'out\\n'; printf 'err' >&2; exit 3");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("out\n", r->out);
  EXPECT_EQ("err", r->err);
  EXPECT_EQ(3u, r->exit_code);
  EXPECT_FALSE(r->timed_out);
  EXPECT_FALSE(r->success());
}

TEST(SystemProcessRunner, ArgumentsAreNeverInterpretedByAShell) {
  // PATH lookup of a bare name; the argument with shell syntax reaches the
  // program as one word.
  auto r = system_process_runner().run({"printf", "%s|", "a b; echo injected", "$HOME"}, {});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("a b; echo injected|$HOME|", r->out);
  EXPECT_TRUE(r->success());
}

TEST(SystemProcessRunner, MissingProgramIsAStartError) {
  auto bare = system_process_runner().run({"corvantis-no-such-program-xyz"}, {});
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ("No such file or directory (os error 2)", bare.message());
  auto path = system_process_runner().run({"/nonexistent/dir/tool", "-x"}, {});
  ASSERT_FALSE(path.ok());
  EXPECT_EQ("No such file or directory (os error 2)", path.message());
  auto empty = system_process_runner().run({}, {});
  EXPECT_FALSE(empty.ok());
}

TEST(SystemProcessRunner, SignalDeathIsReportedAs128PlusSignal) {
  auto r = sh("kill -TERM $$");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(128u + SIGTERM, r->exit_code);
}

TEST(SystemProcessRunner, InvalidUtf8OutputIsReplaced) {
  auto r = sh("printf 'a\\377b'");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("a\uFFFDb", r->out);
}

TEST(SystemProcessRunner, FeedsStandardInput) {
  ProcessOptions opts;
  opts.stdin_data = "line one\nline two\n";
  auto r = system_process_runner().run({"wc", "-l"}, opts);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("2", std::string(r->out.substr(r->out.find_first_not_of(' '), 1)));
}

TEST(SystemProcessRunner, LargeInputAndOutputDoNotDeadlock) {
  // More than a pipe buffer each way, with the child writing while we write.
  ProcessOptions opts;
  opts.stdin_data = std::string(1 << 20, 'x');
  auto r = system_process_runner().run({"cat"}, opts);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(opts.stdin_data.size(), r->out.size());
}

TEST(SystemProcessRunner, ChildThatIgnoresInputDoesNotKillUs) {
  ProcessOptions opts;
  opts.stdin_data = std::string(4 << 20, 'y');
  auto r = sh("exit 0", opts);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->success());
}

TEST(SystemProcessRunner, StandardInputIsEmptyWithoutData) {
  auto r = system_process_runner().run({"cat"}, {});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("", r->out);
  EXPECT_TRUE(r->success());
}

TEST(SystemProcessRunner, WithoutCaptureOnlyTheStatusIsKept) {
  ProcessOptions opts;
  opts.capture = false;
  auto r = sh("echo hidden; echo hidden >&2; exit 4", opts);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(4u, r->exit_code);
  EXPECT_EQ("", r->out);
  EXPECT_EQ("", r->err);
}

TEST(SystemProcessRunner, TimeOutKillsTheWholeProcessGroup) {
  ProcessOptions opts;
  opts.timeout = 200ms;
  const auto start = std::chrono::steady_clock::now();
  // The grandchild holds the pipes too; it is in the child's group.
  auto r = sh("echo started; sleep 30 & sleep 30; echo never", opts);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(128u + SIGKILL, r->exit_code);
  EXPECT_EQ("started\n", r->out);
  EXPECT_FALSE(r->success());
  EXPECT_LT(took, 5s);
}

TEST(SystemProcessRunner, EscapedGrandchildHoldingPipesDoesNotHang) {
  // setsid takes the grandchild out of the child's process group, so only
  // the drain limit keeps us from waiting for its end of the pipes.
  const auto start = std::chrono::steady_clock::now();
  auto r = sh("echo parent; setsid sleep 5 & exit 0");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ("parent\n", r->out);
  EXPECT_EQ(0u, r->exit_code);
  EXPECT_LT(took, 2s);
}

TEST(SystemProcessRunner, FastChildWithTimeOutIsNotMarkedTimedOut) {
  ProcessOptions opts;
  opts.timeout = 10s;
  auto r = sh("echo quick", opts);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ("quick\n", r->out);
}

TEST(SystemProcessRunner, ConcurrentRunsKeepTheirOwnOutput) {
  constexpr int kThreads = 8;
  std::vector<std::string> outs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &outs] {
      auto r = system_process_runner().run({"printf", "%s", std::to_string(i)}, {});
      if (r.ok()) outs[i] = r->out;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(std::to_string(i), outs[i]);
}

TEST(FakeProcessRunner, RecordsCallsAndAnswersFromHandler) {
  FakeProcessRunner fake;
  ProcessOptions opts;
  opts.capture = false;
  auto none = fake.run({"arp", "-a"}, opts);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ("No such file or directory (os error 2)", none.message());

  fake.set_handler([](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    ProcessOutput out;
    out.out = argv.back();
    return out;
  });
  auto r = fake.run({"ping", "-n", "1", "10.0.0.1"}, {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ("10.0.0.1", r->out);
  ASSERT_EQ(2u, fake.calls().size());
  EXPECT_EQ((std::vector<std::string>{"arp", "-a"}), fake.calls()[0]);
  EXPECT_FALSE(fake.call_options()[0].capture);
  EXPECT_TRUE(fake.call_options()[1].capture);
}

}  // namespace
}  // namespace cv::platform
