// The correction formulas, evaluated exactly in the order written: the output is compared
// byte for byte with results computed that way.
#include "correction/sample_correction.h"

#include <cmath>

#include "correction/angles.h"
#include "correction/ship_motion.h"
#include "store/record_store.h"

namespace obr {

namespace {

// Corrects a triple in two stages: triple_terms settles which record plays which role and computes
// the trigonometric terms once, then correct_sample combines those terms with the three values at
// one sample position. correct_samples runs both stages over a whole triple and is the one
// function here that writes to the store; the others read it and hand their results back.
struct Roles {
  int azimuth;
  int64_t tilt;
  int along;
  int across;
  int bias;
};

// For i = 10, mode h takes azimuth and along from record 10, across from 11, bias from 12 and tilt
// from 11 + mode_offset. Mode l takes azimuth and along from 12, across and tilt from 11, bias
// from 10, and ignores mode_offset. The mode h tilt index is summed in 64 bits because a large
// offset could overflow an int.
Roles roles_of(int i, ModeLetter mode_letter, int32_t mode_offset) {
  if (mode_letter == ModeLetter::h) return {i, int64_t{i} + 1 + mode_offset, i, i + 1, i + 2};
  return {i + 2, i + 1, i + 2, i + 1, i};
}

// The tilt of record t; an index outside the store reads 0, like a position that no record
// filled.
int32_t tilt_of(const RecordStore& store, int64_t t) {
  // Tested before the cast to int, since narrowing first could turn an index far outside the store
  // into one that looks valid.
  if (t < 1 || t > MAX_RECORDS) return 0;
  return store.tilt(static_cast<int>(t));
}

}  // namespace

TripleTerms triple_terms(const RecordStore& store, int i, ModeLetter mode_letter,
                         int32_t mode_offset, const ShipMotion& motion, double angle_offset) {
  const Roles role = roles_of(i, mode_letter, mode_offset);
  TripleTerms terms;
  terms.along = role.along;
  terms.across = role.across;
  terms.bias = role.bias;
  const int n = store.sample_count(i);
  // terms.n is still 0 here, so a loop up to it corrects nothing, and the angles are not computed.
  if (n <= 0) return terms;
  terms.n = n;

  // angle_offset is in degrees and is added before the conversion, while the ship's mean heading
  // and course are already in radians.
  const double beam_azimuth =
      radians(static_cast<double>(store.azimuth(role.azimuth)) + angle_offset);
  const double beam_tilt = radians(static_cast<double>(tilt_of(store, role.tilt)));
  const double beam_direction = motion.mean_heading + beam_azimuth;
  terms.c = std::cos(beam_direction);
  terms.s = std::sin(beam_direction);
  terms.ship_north_term = motion.mean_speed * std::cos(motion.mean_course) * std::cos(beam_tilt);
  terms.ship_east_term = motion.mean_speed * std::sin(motion.mean_course) * std::cos(beam_tilt);
  terms.sin_tilt = std::sin(beam_tilt);
  return terms;
}

TripleTerms triple_terms(const RecordStore& store, const WalkState& triple, double angle_offset) {
  return triple_terms(store, triple.i, triple.mode_letter, triple.mode_offset,
                      average_ship_motion(store, triple.i), angle_offset);
}

// j is not checked against terms.n, so callers bound it themselves.
void correct_sample(const RecordStore& store, const TripleTerms& terms, int j, double& north,
                    double& east) {
  const double c = terms.c;
  const double s = terms.s;
  const double along_value = store.smp1(terms.along, j);
  const double across_value = store.smp1(terms.across, j);
  const double bias_value = store.smp1(terms.bias, j);
  const double bias_term = bias_value * terms.sin_tilt;
  north = along_value * c - across_value * s - terms.ship_north_term -
          (bias_term * c - bias_term * s - bias_term);
  east = across_value * c + along_value * s - terms.ship_east_term -
         (bias_term * s + bias_term * c - bias_term);
}

void correct_samples(RecordStore& store, int i, ModeLetter mode_letter, int32_t mode_offset,
                     const ShipMotion& motion, double angle_offset) {
  const TripleTerms terms = triple_terms(store, i, mode_letter, mode_offset, motion, angle_offset);
  for (int j = 1; j <= terms.n; ++j) {
    correct_sample(store, terms, j, store.corrected_north[j], store.corrected_east[j]);
  }
}

}  // namespace obr
