// A refused allocation as a failure of the run like any other: while a MemoryRefusal exists,
// an allocation that the system refuses on the run's thread ends the run with diagnostic 66 on
// the unit in use, with the operations under way listed and every channel closed. On a helper
// thread (workers/helper_thread.h) the refusal is thrown as std::bad_alloc, for the worker
// pool to hand that thread's work back to the run's own thread.
#pragma once

namespace obr {

class RunFiles;

class MemoryRefusal {
 public:
  explicit MemoryRefusal(RunFiles& files);
  ~MemoryRefusal();
  MemoryRefusal(const MemoryRefusal&) = delete;
  MemoryRefusal& operator=(const MemoryRefusal&) = delete;
};

}  // namespace obr
