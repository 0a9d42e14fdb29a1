// The helpers' memory mapped from the system, aligned for large pages and advised to have them.
#include "driver/helper_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace obr {

namespace {

constexpr size_t SMALL_PAGE = size_t{1} << 12;
constexpr size_t LARGE_PAGE = size_t{1} << 21;

}  // namespace

HelperMemory::HelperMemory(size_t bytes) {
  if (bytes == 0) return;
  // Mapped with a large page's worth to spare, so that it can start on a large page's edge;
  // what lies before and after is given back at once, so that the region takes no more address
  // space than it needs, as under a limit of the address space. A part that the system does
  // not take back (as at its limit of mappings) stays mapped, untouched, until the end.
  const size_t size = (bytes + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
  const size_t mapped = size + LARGE_PAGE;
  void* mapping =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t edge = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t end = begin + mapped;
  mapped_begin_ = begin;
  mapped_end_ = end;
  if (edge > begin && ::munmap(mapping, edge - begin) == 0) mapped_begin_ = edge;
  if (end > edge + size && ::munmap(reinterpret_cast<void*>(edge + size), end - edge - size) == 0) {
    mapped_end_ = edge + size;
  }
  start_ = reinterpret_cast<char*>(edge);
  size_ = size;
  // A refusal (a kernel without large pages) costs only speed, so its result is not acted on.
  (void)::madvise(start_, size_, MADV_HUGEPAGE);
}

// At the end of the run; a mapping that the system would not take back only keeps its address
// space until the process ends, so the result is not acted on.
HelperMemory::~HelperMemory() {
  if (mapped_end_ > mapped_begin_) {
    (void)::munmap(reinterpret_cast<void*>(mapped_begin_), mapped_end_ - mapped_begin_);
  }
}

}  // namespace obr
