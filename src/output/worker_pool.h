// Helper threads that share one task at a time: start() hands task(k) to each share k and
// returns at once, wait() returns when every share is done. A pool that could start no thread
// runs the whole task in start(), on the caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace obr {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned helpers);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned shares() const { return threads_.empty() ? 1 : static_cast<unsigned>(threads_.size()); }
  void start(std::function<void(unsigned)> task);
  void wait();

 private:
  void serve(std::stop_token stop, unsigned share);

  std::mutex mutex_;
  std::condition_variable_any work_ready_;
  std::condition_variable work_done_;
  std::function<void(unsigned)> task_;
  uint64_t round_ = 0;
  unsigned unfinished_ = 0;
  std::vector<std::jthread> threads_;  // last, so that they are stopped and joined first
};

}  // namespace obr
