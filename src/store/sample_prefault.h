// The pages of the store's samples faulted in on a helper thread, ahead of the loading
// thread. Clearing fresh pages is a large part of loading a full-size data set, and the
// helpers have nothing to do while the file is read. The loading thread asks before it
// writes a record's samples and waits in the rare case that it has caught up, so no two
// threads ever fault the same fresh page.
#pragma once

#include <atomic>
#include <cstdint>

namespace obr {

class WorkerPool;
struct RecordStore;

class SamplePrefault {
 public:
  // Without helpers nothing is done ahead and every page is ready at once.
  SamplePrefault(RecordStore& store, WorkerPool& pool);
  SamplePrefault(const SamplePrefault&) = delete;
  SamplePrefault& operator=(const SamplePrefault&) = delete;
  ~SamplePrefault();

  // Returns once every page of the samples before `end` has been faulted in.
  void wait_until(const void* end) const;

 private:
  void fault_in();

  WorkerPool& pool_;
  uintptr_t begin_ = 0;
  uintptr_t end_ = 0;
  std::atomic<uintptr_t> done_;  // faulted in up to here
  bool started_ = false;
};

}  // namespace obr
