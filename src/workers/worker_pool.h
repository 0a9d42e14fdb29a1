// Helper threads that share one task at a time: start() hands task(k, shares) to each share k
// and returns at once, wait() returns when every share is done. The threads are started with the
// first task, so a run that never needs them never has them; a pool that could start no thread
// runs each task in start(), on the caller. stop() ends the threads, so that a run that fails
// can close its files and end with no helper still at work.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace obr {

class WorkerPool {
 public:
  // A helper's stack: the shares need a few kilobytes of it, and at the system's default
  // (8 MB a thread) the helpers alone would take more address space than the data set.
  static constexpr size_t HELPER_STACK_BYTES = size_t{256} << 10;

  explicit WorkerPool(unsigned helpers) : helpers_(helpers) {}
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The helpers asked for, or those started once they are; 0 means every task runs on the
  // caller, as after stop().
  unsigned helpers() const { return helpers_; }

  // A share that a helper could not finish because it threw (memory was refused) is done
  // again from its start on the caller, in wait(): a share must be safe to repeat.
  using Task = std::function<void(unsigned share, unsigned shares)>;
  void start(Task task);
  // Starts the threads now rather than with the first task.
  void start_threads_now() {
    if (!started_) start_threads();
  }
  void wait();

  // Lets every helper finish the share in hand, takes no further share and joins the threads;
  // shares not yet begun are dropped. Afterwards every task runs on the caller. Called by the
  // thread that starts the tasks, never by a helper.
  void stop();

 private:
  struct ThreadStart {
    WorkerPool* pool;
    unsigned share;
  };
  static void* thread_main(void* start);
  void start_threads();
  void serve(unsigned share);

  unsigned helpers_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  Task task_;
  uint64_t round_ = 0;
  unsigned unfinished_ = 0;
  bool stopping_ = false;
  std::vector<ThreadStart> starts_;  // what each thread is given, kept while it runs
  std::vector<pthread_t> threads_;
  std::vector<unsigned char> share_failed_;  // by share, set by a helper whose share threw
};

}  // namespace obr
