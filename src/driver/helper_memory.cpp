// The helpers' memory mapped from the system, aligned for large pages and advised to have them.
#include "driver/helper_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace obr {

namespace {

constexpr size_t LARGE_PAGE = size_t{1} << 21;

}  // namespace

HelperMemory::HelperMemory(size_t bytes) {
  if (bytes == 0) return;
  // Mapped with a large page's worth to spare, so that it can start on a large page's edge;
  // what lies before and after is never touched.
  const size_t mapped = bytes + LARGE_PAGE;
  void* mapping =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  mapping_ = mapping;
  mapped_ = mapped;
  const uintptr_t edge =
      (reinterpret_cast<uintptr_t>(mapping) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  start_ = reinterpret_cast<char*>(edge);
  size_ = bytes;
  // A refusal (a kernel without large pages) costs only speed, so its result is not acted on.
  (void)::madvise(start_, size_, MADV_HUGEPAGE);
}

HelperMemory::~HelperMemory() {
  if (mapping_ != nullptr) (void)::munmap(mapping_, mapped_);
}

}  // namespace obr
