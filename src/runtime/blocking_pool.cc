#include "runtime/blocking_pool.h"

#include <exception>
#include <string>
#include <system_error>

#include "common/fatal.h"

namespace cv::rt {
namespace {

thread_local bool tl_on_blocking_thread = false;

}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::submit(BlockingJob job) {
  std::unique_lock lock(mu_);
  if (stopping_) return false;
  queue_.push_back(std::move(job));
  if (idle_ >= queue_.size()) {
    lock.unlock();
    cv_.notify_one();
    return true;
  }
  if (threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error& e) {
      fatal_error(std::string("failed to start a blocking worker thread: ") + e.what());
    }
  }
  return true;
}

void BlockingPool::worker_loop() {
  tl_on_blocking_thread = true;
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    BlockingJob job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      fatal_error(std::string("blocking job ended with an exception: ") + e.what());
    } catch (...) {
      fatal_error("blocking job ended with an exception");
    }
    job = BlockingJob();  // the job's captures go before the lock is retaken
    lock.lock();
  }
}

void BlockingPool::shutdown() {
  if (tl_on_blocking_thread) {
    // Would join itself; callers on pool threads must not shut it down.
    std::unique_lock lock(mu_);
    for (const auto& t : threads_) {
      if (t.get_id() == std::this_thread::get_id()) fatal_error("BlockingPool::shutdown called from its own thread");
    }
  }
  std::vector<std::thread> threads;
  std::deque<BlockingJob> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
    dropped.swap(queue_);
  }
  cv_.notify_all();
  dropped.clear();
  for (auto& t : threads) t.join();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

bool BlockingPool::on_blocking_thread() { return tl_on_blocking_thread; }

}  // namespace cv::rt
