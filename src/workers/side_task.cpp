// The side task's thread, made with the pool's small stack.
#include "workers/side_task.h"

#include "workers/helper_thread.h"
#include "workers/worker_pool.h"

namespace obr {

void* SideTask::thread_main(void* self) {
  mark_helper_thread();
  const SideTask& side = *static_cast<const SideTask*>(self);
  side.task_(side.argument_);
  return nullptr;
}

void SideTask::start(void (*task)(void*), void* argument) {
  wait();
  task_ = task;
  argument_ = argument;
  if (threads_allowed_) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) == 0) {
      if (::pthread_attr_setstacksize(&attributes, WorkerPool::HELPER_STACK_BYTES) == 0 &&
          ::pthread_create(&thread_, &attributes, thread_main, this) == 0) {
        running_ = true;
      }
      ::pthread_attr_destroy(&attributes);
    }
  }
  // No thread: the task is done here and now.
  if (!running_) task(argument);
}

void SideTask::wait() {
  if (!running_) return;
  ::pthread_join(thread_, nullptr);
  running_ = false;
}

}  // namespace obr
