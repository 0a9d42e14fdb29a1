// Faulting in, a few large pages at a time, with the progress published for the loading thread.
#include "store/sample_prefault.h"

#include <sys/mman.h>

#include <thread>

#include "store/record_store.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

constexpr uintptr_t PAGE = 4096;
constexpr uintptr_t STEP = uintptr_t{2} << 20;

}  // namespace

SamplePrefault::SamplePrefault(RecordStore& store, WorkerPool& pool) : pool_(pool) {
  begin_ = (reinterpret_cast<uintptr_t>(store.samples_begin()) + PAGE - 1) & ~(PAGE - 1);
  end_ = reinterpret_cast<uintptr_t>(store.samples_end());
  if (pool.helpers() == 0 || begin_ >= end_) {
    done_.store(UINTPTR_MAX, std::memory_order_relaxed);
    return;
  }
  done_.store(begin_, std::memory_order_relaxed);
  // The store's first page, which the header values share with the first samples, is the
  // loading thread's own: it is faulted here, before the helper starts.
  *reinterpret_cast<volatile int32_t*>(&store.rec_kind[0]) = 0;
  started_ = true;
  pool_.start([this](unsigned share, unsigned) {
    if (share == 0) fault_in();
  });
}

SamplePrefault::~SamplePrefault() {
  if (started_) pool_.wait();
}

void SamplePrefault::fault_in() {
  for (uintptr_t at = begin_; at < end_; at += STEP) {
    const uintptr_t stop = at + STEP < end_ ? at + STEP : end_;
    // Where the system cannot populate a range, a write of the zero that each page holds.
    if (::madvise(reinterpret_cast<void*>(at), stop - at, MADV_POPULATE_WRITE) != 0) {
      for (uintptr_t page = at; page < stop; page = (page + PAGE) & ~(PAGE - 1)) {
        *reinterpret_cast<volatile char*>(page) = 0;
      }
    }
    done_.store(stop, std::memory_order_release);
  }
}

void SamplePrefault::wait_until(const void* end) const {
  const auto needed = reinterpret_cast<uintptr_t>(end);
  while (done_.load(std::memory_order_acquire) < needed) std::this_thread::yield();
}

}  // namespace obr
