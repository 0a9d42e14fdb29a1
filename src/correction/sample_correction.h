// Sample correction: the first sample values of a triple's three records become the north
// and east components of each sample, with the ship's mean motion removed. The records'
// roles (azimuth, tilt, along, across, bias) depend on the triple's mode. The terms of a
// triple are computed once and each sample from them alone, so any range of samples can be
// corrected apart from the others, with the very values that one pass over all gives.
#pragma once

#include <cstdint>

#include "correction/triple_selection.h"

namespace obr {

struct RecordStore;
struct ShipMotion;

// What the correction of every sample of one triple shares.
struct TripleTerms {
  int along = 0;  // the records whose first sample values are corrected
  int across = 0;
  int bias = 0;
  int n = 0;  // the samples corrected: sample_count(i), or 0 when that is not positive
  double c = 0.0;
  double s = 0.0;
  double ship_north_term = 0.0;
  double ship_east_term = 0.0;
  double sin_tilt = 0.0;
};

TripleTerms triple_terms(const RecordStore& store, int i, ModeLetter mode_letter,
                         int32_t mode_offset, const ShipMotion& motion, double angle_offset);
// The same for the triple that the walk's state names, with its ship motion averaged here.
TripleTerms triple_terms(const RecordStore& store, const WalkState& triple, double angle_offset);

// The corrected components of sample j (1 to MAX_SAMPLES) by the triple's terms.
void correct_sample(const RecordStore& store, const TripleTerms& terms, int j, double& north,
                    double& east);

// Fills corrected_north(1..n) and corrected_east(1..n) for n = sample_count(i); entries
// above n keep what an earlier triple left there.
void correct_samples(RecordStore& store, int i, ModeLetter mode_letter, int32_t mode_offset,
                     const ShipMotion& motion, double angle_offset);

}  // namespace obr
