// Asking the system for large pages for the store, and faulting them in on a helper thread.
#include "store/store_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

#include "store/record_store.h"

namespace obr {

namespace {

// Faults the pages in a large page at a time, in the order the loading fills them. Faulting in
// for writing leaves their contents, zero, as they are, so the loading may write the same
// pages meanwhile. A kernel that cannot do it refuses at once and the loading faults them.
void fault_in(std::stop_token stop, char* start, size_t length) {
  for (size_t done = 0; done < length && !stop.stop_requested(); done += STORE_ALIGNMENT) {
    const size_t piece = length - done < STORE_ALIGNMENT ? length - done : STORE_ALIGNMENT;
    if (::madvise(start + done, piece, MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace

StoreMemory::StoreMemory(RecordStore& store) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(&store);
  if (start % STORE_ALIGNMENT != 0) return;  // a store elsewhere, as in the tests
  // The store's pages; the memory past its last page need not be mapped.
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const size_t page_size = static_cast<size_t>(page);
  const size_t length = (sizeof store + page_size - 1) & ~(page_size - 1);
  // A refusal (a kernel without large pages) costs only speed, so its result is not acted on.
  (void)::madvise(&store, length, MADV_HUGEPAGE);
  try {
    prefault_ = std::jthread(fault_in, reinterpret_cast<char*>(&store), length);
  } catch (const std::system_error&) {
    // No thread to spare: the loading faults the pages in itself.
  }
}

void StoreMemory::loading_done() {
  prefault_.request_stop();
}

}  // namespace obr
