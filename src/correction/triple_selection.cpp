// The triple search, case by case in the order that decides it.
#include "correction/triple_selection.h"

#include "store/record_store.h"

namespace obr {

bool find_next_triple(const RecordStore& store, int32_t control_mode_offset, WalkState& state) {
  for (;;) {
    const int32_t i = state.i;
    if (static_cast<int64_t>(i) + 2 > store.record_count) return false;
    const int32_t kind = store.rec_kind[i];
    if (kind != 2 && kind != 4) {
      state.i = i + 1;
      continue;
    }
    if (kind == 2) {
      state.mode_letter = ModeLetter::l;
      if (store.rec_kind[i + 1] != 0 && store.rec_kind[i + 2] != 1) {
        state.i = i + 1;
        continue;
      }
    } else {
      state.mode_letter = ModeLetter::h;
      state.mode_offset = control_mode_offset;
      if (store.rec_kind[i + 1] != 3 && store.rec_kind[i + 2] != 5) {
        state.i = i + 2;
        continue;
      }
    }
    return true;
  }
}

}  // namespace obr
