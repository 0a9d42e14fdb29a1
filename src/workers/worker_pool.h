// Helper threads that share one task at a time: start() hands task(k, shares) to each share k
// and returns at once, wait() returns when every share is done. The threads are started with the
// first task, so a run that never needs them never has them; a pool that could start no thread
// runs each task in start(), on the caller.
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
  explicit WorkerPool(unsigned helpers) : helpers_(helpers) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The helpers asked for; 0 means every task runs on the caller.
  unsigned helpers() const { return helpers_; }

  using Task = std::function<void(unsigned share, unsigned shares)>;
  void start(Task task);
  void wait();

 private:
  void start_threads();
  void serve(std::stop_token stop, unsigned share);

  unsigned helpers_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable_any work_ready_;
  std::condition_variable work_done_;
  Task task_;
  uint64_t round_ = 0;
  unsigned unfinished_ = 0;
  std::vector<std::jthread> threads_;  // last, so that they are stopped and joined first
};

}  // namespace obr
