// A triple's corrected values with those it carries over from earlier triples.
#include "correction/corrected_carry.h"

#include <algorithm>

#include "correction/sample_correction.h"

namespace obr {

void correct_with_carry(const RecordStore& store, const WalkState& triple, double angle_offset,
                        std::span<const CorrectedCarry::Holder> holders, int positions,
                        double* north, double* east) {
  const TripleTerms own = triple_terms(store, triple, angle_offset);
  int j = 1;
  for (; j <= own.n; ++j) correct_sample(store, own, j, north[j], east[j]);
  // The newest holder holds the lowest positions above the triple's own.
  for (size_t k = holders.size(); k > 0 && j <= positions; --k) {
    const CorrectedCarry::Holder& holder = holders[k - 1];
    const TripleTerms held = triple_terms(store, holder.triple, angle_offset);
    for (const int last = std::min(holder.n, positions); j <= last; ++j) {
      correct_sample(store, held, j, north[j], east[j]);
    }
  }
  for (; j <= positions; ++j) {
    north[j] = 0.0;
    east[j] = 0.0;
  }
}

}  // namespace obr
