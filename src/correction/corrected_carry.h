// The corrected arrays are never cleared between triples: a sample position that a triple does
// not correct (above its first record's sample_count) still holds what the last triple that
// corrected it left there, or zero. This keeps, in the walk's order, which triples those are:
// a stack of the triples that still hold a position, the oldest first, each holding the
// positions above the next one's count up to its own. With equal sample counts it holds one
// triple. So the values of any triple, carried ones included, can be computed apart from the
// others, and they are the values that correcting every triple in turn leaves.
#pragma once

#include <array>
#include <span>

#include "correction/triple_selection.h"
#include "store/record_store.h"

namespace obr {

class CorrectedCarry {
 public:
  struct Holder {
    int n = 0;  // the holder's count: it holds positions up to here
    WalkState triple;
  };

  // The holders of the positions above n now, the oldest first; the last of them holds the
  // positions from n + 1 up to its own count, each one before it the positions above the
  // next one's count up to its own. Positions above the first one's count hold zero.
  std::span<const Holder> holders_above(int n) const {
    size_t count = 0;
    while (count < size_ && stack_[count].n > n) ++count;
    return {stack_.data(), count};
  }

  // Triple `triple` has corrected positions 1 to n.
  void corrected(const WalkState& triple, int n) {
    if (n <= 0) return;
    while (size_ > 0 && stack_[size_ - 1].n <= n) --size_;
    stack_[size_++] = {n, triple};
  }

 private:
  std::array<Holder, MAX_SAMPLES> stack_{};  // counts strictly falling, so at most 110
  size_t size_ = 0;
};

// Positions 1 to `positions` of the corrected arrays as correcting every triple in turn leaves
// them after `triple`: its own count from its own terms, the positions above from the holders
// that CorrectedCarry gave for them just before it, and zero above those.
void correct_with_carry(const RecordStore& store, const WalkState& triple, double angle_offset,
                        std::span<const CorrectedCarry::Holder> holders, int positions,
                        double* north, double* east);

}  // namespace obr
