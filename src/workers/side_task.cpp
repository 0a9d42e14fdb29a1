// The side task's thread, made with the pool's small stack, and the hand-over of its tasks.
#include "workers/side_task.h"

#include "workers/helper_thread.h"
#include "workers/worker_pool.h"

namespace obr {

void* SideTask::thread_main(void* self) {
  mark_helper_thread();
  static_cast<SideTask*>(self)->serve();
  return nullptr;
}

void SideTask::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    given_.wait(lock, [this] { return stopping_ || task_ != nullptr; });
    if (task_ == nullptr) return;
    lock.unlock();
    task_(argument_);
    lock.lock();
    task_ = nullptr;
    done_.notify_one();
  }
}

void SideTask::start(void (*task)(void*), void* argument) {
  wait();
  {
    std::lock_guard lock(mutex_);
    task_ = task;
    argument_ = argument;
  }
  if (started_) {
    given_.notify_one();
    return;
  }
  // A thread made now finds its first task given.
  if (threads_allowed_ && make_thread()) return;
  // No thread: the task is done here and now.
  task_ = nullptr;
  task(argument);
}

bool SideTask::make_thread() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  if (::pthread_attr_setstacksize(&attributes, WorkerPool::HELPER_STACK_BYTES) == 0 &&
      ::pthread_create(&thread_, &attributes, thread_main, this) == 0) {
    started_ = true;
  }
  ::pthread_attr_destroy(&attributes);
  return started_;
}

void SideTask::wait() {
  if (!started_) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return task_ == nullptr; });
}

void SideTask::stop() {
  if (!started_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  given_.notify_one();
  ::pthread_join(thread_, nullptr);
  started_ = false;
  stopping_ = false;  // a later start makes a thread anew
}

}  // namespace obr
