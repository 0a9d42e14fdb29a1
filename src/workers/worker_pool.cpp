// The pool's rounds: a round number announces a task, and a count of unfinished helpers tells
// the caller when it is done.
#include "workers/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace obr {

void WorkerPool::start_threads() {
  started_ = true;
  for (unsigned k = 0; k < helpers_; ++k) {
    try {
      threads_.emplace_back([this, k](std::stop_token stop) { serve(stop, k); });
    } catch (const std::system_error&) {
      break;  // the threads started share the work
    }
  }
  helpers_ = static_cast<unsigned>(threads_.size());
}

void WorkerPool::start(Task task) {
  if (!started_) start_threads();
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
  std::unique_lock lock(mutex_);
  work_done_.wait(lock, [this] { return unfinished_ == 0; });
}

void WorkerPool::serve(std::stop_token stop, unsigned share) {
  uint64_t done_round = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (!work_ready_.wait(lock, stop, [&] { return round_ != done_round; })) return;
      done_round = round_;
    }
    // The task stays as it is until every share has reported back.
    task_(share, helpers_);
    bool last;
    {
      std::lock_guard lock(mutex_);
      last = --unfinished_ == 0;
    }
    if (last) work_done_.notify_one();
  }
}

}  // namespace obr
