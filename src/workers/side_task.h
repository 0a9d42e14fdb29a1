// One task on a thread of its own beside the run's thread, for a system call that mostly waits
// on the file system (the cut of an old output file), so that the run goes on meanwhile. Where
// no thread may or can be started, the task runs at once on the caller, in start().
#pragma once

#include <pthread.h>

namespace obr {

class SideTask {
 public:
  // With `threads_allowed` false, every task runs on the caller.
  explicit SideTask(bool threads_allowed) : threads_allowed_(threads_allowed) {}
  ~SideTask() { wait(); }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Runs task(argument); at most one task at a time. Starting allocates nothing on the heap.
  void start(void (*task)(void*), void* argument);
  // Returns once the task is done.
  void wait();

 private:
  static void* thread_main(void* self);

  bool threads_allowed_;
  bool running_ = false;
  pthread_t thread_{};
  void (*task_)(void*) = nullptr;
  void* argument_ = nullptr;
};

}  // namespace obr
