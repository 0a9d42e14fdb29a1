// Sample correction: the first sample values of a triple's three records become the north
// and east components of each sample, with the ship's mean motion removed. The records'
// roles (azimuth, tilt, along, across, bias) depend on the triple's mode.
#pragma once

#include <cstdint>

#include "correction/triple_selection.h"

namespace obr {

struct RecordStore;
struct ShipMotion;

// Fills corrected_north(1..n) and corrected_east(1..n) for n = sample_count(i); entries
// above n keep what an earlier triple left there.
void correct_samples(RecordStore& store, int i, ModeLetter mode_letter, int32_t mode_offset,
                     const ShipMotion& motion, double angle_offset);

}  // namespace obr
