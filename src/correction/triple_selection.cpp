// The triple search, case by case in the order that decides it.
#include "correction/triple_selection.h"

#include "store/record_store.h"

namespace obr {

// Scans forward from state.i and stops at the first triple accepted, leaving its first record and
// mode in state. An accepted triple is not stepped over: the caller must advance state.i before
// the next call, or it gets the same triple again.
bool find_next_triple(const RecordStore& store, int32_t control_mode_offset, WalkState& state) {
  for (;;) {
    const int32_t i = state.i;
    // Widened so that i + 2 cannot overflow. With 10 records, 8 is the last start tried.
    if (static_cast<int64_t>(i) + 2 > store.record_count) return false;
    const int32_t kind = store.rec_kind[i];
    if (kind != MODE_L_PATTERN.opening && kind != MODE_H_PATTERN.opening) {
      state.i = i + 1;
      continue;
    }
    // Mode l leaves mode_offset as it was; roles_of does not use it in that mode.
    if (kind == MODE_L_PATTERN.opening) {
      state.mode_letter = ModeLetter::l;
    } else {
      state.mode_letter = ModeLetter::h;
      state.mode_offset = control_mode_offset;
    }
    const TriplePattern& pattern =
        state.mode_letter == ModeLetter::l ? MODE_L_PATTERN : MODE_H_PATTERN;
    // One matching follower is enough.
    if (store.rec_kind[i + 1] != pattern.second && store.rec_kind[i + 2] != pattern.third) {
      state.i = i + pattern.step_when_refused;
      continue;
    }
    return true;
  }
}

}  // namespace obr
