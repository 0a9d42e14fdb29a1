// The counts of the walk over the triples, kept as the walk goes: one step per triple found,
// nothing per record or per sample.
#pragma once

#include <cstdint>

#include "correction/triple_selection.h"

namespace obr {

struct WalkTally {
  int32_t triples_l = 0;
  int32_t triples_h = 0;
  int32_t dropped = 0;
  int32_t covered = 0;       // records that belong to at least one triple found
  int32_t last_covered = 0;  // the last record of the last triple found

  // A triple found at `first`. Triples are found in increasing order and may overlap the one
  // before, whose records are then counted once.
  void found(int32_t first, ModeLetter mode) {
    (mode == ModeLetter::l ? triples_l : triples_h) += 1;
    const int32_t new_from = first > last_covered ? first : last_covered + 1;
    covered += first + 2 - new_from + 1;
    last_covered = first + 2;
  }
  void drop() { dropped += 1; }

  int32_t found_count() const { return triples_l + triples_h; }
  int32_t written() const { return found_count() - dropped; }
  int32_t outside(int32_t records) const { return records - covered; }
};

}  // namespace obr
