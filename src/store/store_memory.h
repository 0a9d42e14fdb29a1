// Memory for the record store: it is large (about 23 MB) and filled once from start to end.
// Large pages spare the run thousands of page faults, and a helper thread faults the pages in
// ahead of the loading, so that clearing them overlaps the reading. Both are only hints:
// without them nothing changes but the speed.
#pragma once

#include <cstddef>
#include <thread>

namespace obr {

struct RecordStore;

// The alignment of the store's one instance, so that its memory can be given large pages.
inline constexpr size_t STORE_ALIGNMENT = size_t{1} << 21;

// Prepares the store's memory for the run; the helper thread is joined when this ends.
class StoreMemory {
 public:
  explicit StoreMemory(RecordStore& store);
  // Stops the helper once the store is filled: a small data set needs only the first pages.
  void loading_done();

 private:
  std::jthread prefault_;
};

}  // namespace obr
