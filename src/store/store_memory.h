// Memory for the record store: it is large (about 11 MB) and filled once from start to end, so
// large pages spare the run thousands of page faults. Only a hint: without them nothing changes
// but the speed.
#pragma once

#include <cstddef>

namespace obr {

struct RecordStore;

// The alignment of the store's one instance, so that its memory can be given large pages.
inline constexpr size_t STORE_ALIGNMENT = size_t{1} << 21;

void advise_large_pages(RecordStore& store);

}  // namespace obr
