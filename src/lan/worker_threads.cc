#include "lan/worker_threads.h"

#include <algorithm>

namespace cv::lan {

std::string spawn_failure_text(const std::system_error& e) {
  return std::string("failed to spawn thread: ") + e.what();
}

JobPool::JobPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

JobPool::~JobPool() {
  {
    std::lock_guard lock(mu_);
    waiting_.clear();
  }
  join_all();
}

void JobPool::submit(std::function<void()> job) {
  std::lock_guard lock(mu_);
  waiting_.push_back(std::move(job));
  if (running_ >= max_threads_) return;
  try {
    threads_.emplace_back([this] { work(); });
    ++running_;
    ++started_;
  } catch (const std::system_error& e) {
    // The job waits for a running worker, if there is one.
    failure_ = spawn_failure_text(e);
  }
}

void JobPool::work() {
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mu_);
      if (waiting_.empty()) {
        --running_;
        return;
      }
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // One job's failure is its own; the others still run.
    }
  }
}

void JobPool::join_all() {
  // A job may hand over more work while the others are joined.
  while (true) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

Status JobPool::finish() {
  join_all();
  std::lock_guard lock(mu_);
  if (waiting_.empty()) return {};
  waiting_.clear();
  return make_error(failure_.value_or("failed to spawn thread"));
}

std::size_t JobPool::threads_started() const {
  std::lock_guard lock(mu_);
  return started_;
}

}  // namespace cv::lan
