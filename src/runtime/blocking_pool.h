// The runtime's pool for work that blocks: child processes, file work, the
// LAN operations. Threads are started on demand, up to a limit, and kept
// until shutdown; jobs run in submission order as threads become free.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace cv::rt {

// The most blocking threads a pool starts; further jobs wait in its queue.
inline constexpr std::size_t kMaxBlockingThreads = 512;

// A move-only job (std::function would demand copyable callables).
class BlockingJob {
 public:
  BlockingJob() = default;
  template <typename F>
  explicit BlockingJob(F f) : impl_(std::make_unique<Model<F>>(std::move(f))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->run(); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F fn) : f(std::move(fn)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = kMaxBlockingThreads);
  // Shuts down (see shutdown()).
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues `job`; false (and the job dropped unrun) after shutdown() began.
  // Any thread. A job that throws ends the process (fatal_error).
  bool submit(BlockingJob job);

  // Refuses new jobs, drops those not yet started, waits for the running
  // ones and joins every thread. Idempotent; must not be called from one of
  // the pool's own threads.
  void shutdown();

  std::size_t thread_count() const;
  // True on a thread of any blocking pool.
  static bool on_blocking_thread();

 private:
  void worker_loop();

  const std::size_t max_threads_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<BlockingJob> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace cv::rt
