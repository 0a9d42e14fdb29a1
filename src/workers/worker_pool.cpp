// The pool's rounds: a round number announces a task, and a count of unfinished helpers tells
// the caller when it is done. The threads are made with stacks of a set small size.
#include "workers/worker_pool.h"

#include <algorithm>

#include "workers/helper_thread.h"

namespace obr {

void* WorkerPool::thread_main(void* start) {
  mark_helper_thread();
  const ThreadStart& begin = *static_cast<const ThreadStart*>(start);
  begin.pool->serve(begin.share);
  return nullptr;
}

void WorkerPool::start_threads() {
  started_ = true;
  threads_.reserve(helpers_);
  share_failed_.assign(helpers_, 0);
  starts_.clear();
  for (unsigned k = 0; k < helpers_; ++k) starts_.push_back({this, k});
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, HELPER_STACK_BYTES) == 0) {
    for (unsigned k = 0; k < helpers_; ++k) {
      pthread_t thread;
      if (::pthread_create(&thread, &attributes, thread_main, &starts_[k]) != 0) {
        break;  // the threads started share the work
      }
      threads_.push_back(thread);
    }
  }
  ::pthread_attr_destroy(&attributes);
  helpers_ = static_cast<unsigned>(threads_.size());
}

void WorkerPool::start(Task task) {
  start_threads_now();
  if (threads_.empty()) {
    task(0, 1);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    unfinished_ = static_cast<unsigned>(threads_.size());
    ++round_;
  }
  work_ready_.notify_all();
}

void WorkerPool::wait() {
  {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [this] { return unfinished_ == 0; });
  }
  for (unsigned share = 0; share < share_failed_.size(); ++share) {
    if (share_failed_[share] == 0) continue;
    share_failed_[share] = 0;
    task_(share, helpers_);
  }
}

void WorkerPool::stop() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (pthread_t thread : threads_) ::pthread_join(thread, nullptr);
  threads_.clear();
  helpers_ = 0;  // every task from now on runs on the caller, and says so to whoever asks
  unfinished_ = 0;
  std::fill(share_failed_.begin(), share_failed_.end(), 0);
}

void WorkerPool::serve(unsigned share) {
  uint64_t done_round = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || round_ != done_round; });
      if (stopping_) return;
      done_round = round_;
    }
    // The task stays as it is until every share has reported back.
    try {
      task_(share, helpers_);
    } catch (...) {
      share_failed_[share] = 1;  // read by the caller only after the count below
    }
    bool last;
    {
      std::lock_guard lock(mutex_);
      last = --unfinished_ == 0;
    }
    if (last) work_done_.notify_one();
  }
}

}  // namespace obr
