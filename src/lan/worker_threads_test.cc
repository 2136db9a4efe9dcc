#include "lan/worker_threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

namespace cv::lan {
namespace {

TEST(WorkerThreads, BoundedPoolKeepsInputOrderAndTheBound) {
  std::mutex mu;
  std::set<std::thread::id> ids;
  std::atomic<int> live{0}, peak{0};
  auto r = run_bounded<int>(200, 7, [&](std::size_t i) {
    const int now = ++live;
    for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
    }
    {
      std::lock_guard lock(mu);
      ids.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --live;
    return static_cast<int>(i) * 3;
  });
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 200u);
  for (std::size_t i = 0; i < r->size(); ++i) EXPECT_EQ((*r)[i], static_cast<int>(i) * 3);
  EXPECT_LE(peak.load(), 7);
  EXPECT_LE(ids.size(), 7u);
}

TEST(WorkerThreads, ThrowingJobGivesNoDataForItsItemOnly) {
  auto r = run_bounded<std::string>(3, 2, [](std::size_t i) -> std::string {
    if (i == 1) throw std::runtime_error("bad reply");
    return "ok" + std::to_string(i);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"ok0", "", "ok2"}));
  auto empty = run_bounded<int>(0, 4, [](std::size_t) { return 1; });
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(WorkerThreads, BackgroundJobHandsBackItsValue) {
  auto job = BackgroundJob<std::vector<int>>::start([] { return std::vector<int>{1, 2}; });
  ASSERT_TRUE(job);
  EXPECT_EQ(job->join(), (std::vector<int>{1, 2}));
}

// Jobs that wait on each other: all of them run at once when the bound
// allows it, so the pool grows with the work instead of a fixed size.
TEST(JobPool, GrowsWithTheWorkUpToItsBound) {
  for (const std::size_t bound : {std::size_t{64}, std::size_t{5}}) {
    constexpr int kJobs = 40;
    std::mutex mu;
    std::condition_variable cv;
    int live = 0;
    int peak = 0;
    int done = 0;
    bool all_running = false;
    JobPool pool(bound);
    for (int i = 0; i < kJobs; ++i) {
      pool.submit([&] {
        std::unique_lock lock(mu);
        peak = std::max(peak, ++live);
        if (live == kJobs) all_running = true;
        cv.notify_all();
        // Held until every job is running, or briefly when the bound is lower.
        cv.wait_for(lock, std::chrono::milliseconds(bound >= kJobs ? 5000 : 2), [&] { return all_running; });
        --live;
        ++done;
      });
    }
    ASSERT_TRUE(pool.finish());
    EXPECT_EQ(done, kJobs) << bound;
    if (bound >= kJobs) {
      EXPECT_EQ(peak, kJobs);
    } else {
      EXPECT_LE(peak, static_cast<int>(bound));
    }
    EXPECT_LE(pool.threads_started(), static_cast<std::size_t>(kJobs)) << bound;
  }
}

TEST(JobPool, TakesJobsWhileItRunsAndAfterItsWorkersEnded) {
  JobPool pool(2);
  std::atomic<int> ran{0};
  pool.submit([&] { ++ran; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the first worker has ended
  pool.submit([&] { throw std::runtime_error("bad reply"); });
  pool.submit([&] {
    ++ran;
    pool.submit([&] { ++ran; });  // from inside a job, before finish()
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(pool.finish());
  EXPECT_EQ(ran.load(), 3);
}

// With the process limit at zero no thread can be made: the pool and the
// job report the failure instead of ending the process. Run in a child
// process as an unprivileged user, since the limit does not bind root.
TEST(WorkerThreads, UnbuildableThreadIsAnErrorResult) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(11);
    auto pool = run_bounded<int>(5, 3, [](std::size_t i) { return static_cast<int>(i); });
    if (pool || !pool.message().starts_with("failed to spawn thread")) _exit(1);
    auto job = BackgroundJob<int>::start([] { return 1; });
    if (job || !job.message().starts_with("failed to spawn thread")) _exit(2);
    JobPool jobs(4);
    bool ran = false;
    jobs.submit([&] { ran = true; });
    const Status finished = jobs.finish();
    if (finished || !finished.message().starts_with("failed to spawn thread") || ran) _exit(3);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) >= 10) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cv::lan
