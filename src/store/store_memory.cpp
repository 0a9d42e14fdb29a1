// Asking the system for large pages for the store.
#include "store/store_memory.h"

#include <sys/mman.h>

#include <cstddef>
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

}  // namespace obr
