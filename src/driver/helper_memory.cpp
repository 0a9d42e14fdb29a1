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
  // what lies before and after is given back at once (no other thread runs yet), so that the
  // region takes no more address space than it needs, as under a limit of the address space.
  const size_t size = (bytes + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
  const size_t mapped = size + LARGE_PAGE;
  void* mapping =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t edge = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t end = begin + mapped;
  if (edge > begin) (void)::munmap(mapping, edge - begin);
  if (end > edge + size) (void)::munmap(reinterpret_cast<void*>(edge + size), end - edge - size);
  start_ = reinterpret_cast<char*>(edge);
  size_ = size;
  // A refusal (a kernel without large pages) costs only speed, so its result is not acted on.
  (void)::madvise(start_, size_, MADV_HUGEPAGE);
}

HelperMemory::~HelperMemory() {
  if (start_ != nullptr) (void)::munmap(start_, size_);
}

}  // namespace obr
