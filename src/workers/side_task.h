// One task at a time on a thread of its own beside the run's thread: the cut of an old output
// file while the run goes on.
// The thread is made for the first task and waits for the next one, since a new thread took
// the system a millisecond or two to start running here. Where no thread may or can be
// started, the task runs at once on the caller, in start().
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace obr {

class SideTask {
 public:
  // With `threads_allowed` false, every task runs on the caller.
  explicit SideTask(bool threads_allowed) : threads_allowed_(threads_allowed) {}
  ~SideTask() { stop(); }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Runs task(argument); at most one task at a time. Starting allocates nothing on the heap.
  void start(void (*task)(void*), void* argument);
  // Returns once the task is done.
  void wait();
  // Waits for the task and ends the thread.
  void stop();

 private:
  static void* thread_main(void* self);
  // Makes the thread; false where the system refuses it.
  bool make_thread();
  void serve();

  bool threads_allowed_;
  bool started_ = false;  // the thread is running
  pthread_t thread_{};
  std::mutex mutex_;
  std::condition_variable given_;
  std::condition_variable done_;
  void (*task_)(void*) = nullptr;  // the task given and not yet done
  void* argument_ = nullptr;
  bool stopping_ = false;
};

}  // namespace obr
