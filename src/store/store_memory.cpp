// Asking the system for large pages for the store.
#include "store/store_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "store/record_store.h"

namespace obr {

void advise_large_pages(RecordStore& store) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(&store);
  if (start % STORE_ALIGNMENT != 0) return;  // a store elsewhere, as in the tests
  const size_t length = (sizeof store + STORE_ALIGNMENT - 1) & ~(STORE_ALIGNMENT - 1);
  // A refusal (a kernel without large pages) costs only speed, so its result is not acted on.
  (void)::madvise(&store, length, MADV_HUGEPAGE);
}

void fault_in(void* begin, void* end) {
  constexpr uintptr_t PAGE = 4096;
  uintptr_t at = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(end);
  while (at < stop) {
    // The range is still zero and no other thread uses it yet.
    *reinterpret_cast<volatile char*>(at) = 0;
    at = (at + PAGE) & ~(PAGE - 1);
  }
}

}  // namespace obr
