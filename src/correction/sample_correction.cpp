// The correction formulas, evaluated exactly in the order written: the output is compared
// byte for byte with results computed that way.
#include "correction/sample_correction.h"

#include <cmath>

#include "correction/angles.h"
#include "correction/ship_motion.h"
#include "store/record_store.h"

namespace obr {

namespace {

struct Roles {
  int azimuth;
  int64_t tilt;
  int along;
  int across;
  int bias;
};

Roles roles_of(int i, ModeLetter mode_letter, int32_t mode_offset) {
  if (mode_letter == ModeLetter::h) return {i, int64_t{i} + 1 + mode_offset, i, i + 1, i + 2};
  return {i + 2, i + 1, i + 2, i + 1, i};
}

// The tilt of record t; an index outside the store reads 0, like a position that no record
// filled.
int32_t tilt_of(const RecordStore& store, int64_t t) {
  if (t < 1 || t > MAX_RECORDS) return 0;
  return store.tilt(static_cast<int>(t));
}

}  // namespace

void correct_samples(RecordStore& store, int i, ModeLetter mode_letter, int32_t mode_offset,
                     const ShipMotion& motion, double angle_offset) {
  const Roles role = roles_of(i, mode_letter, mode_offset);
  const double beam_azimuth =
      radians(static_cast<double>(store.azimuth(role.azimuth)) + angle_offset);
  const double beam_tilt = radians(static_cast<double>(tilt_of(store, role.tilt)));
  const int n = store.sample_count(i);
  if (n <= 0) return;

  const double beam_direction = motion.mean_heading + beam_azimuth;
  const double c = std::cos(beam_direction);
  const double s = std::sin(beam_direction);
  const double ship_north_term =
      motion.mean_speed * std::cos(motion.mean_course) * std::cos(beam_tilt);
  const double ship_east_term =
      motion.mean_speed * std::sin(motion.mean_course) * std::cos(beam_tilt);
  const double sin_tilt = std::sin(beam_tilt);

  for (int j = 1; j <= n; ++j) {
    const double along_value = store.smp1(role.along, j);
    const double across_value = store.smp1(role.across, j);
    const double bias_value = store.smp1(role.bias, j);
    const double bias_term = bias_value * sin_tilt;
    store.corrected_north[j] = along_value * c - across_value * s - ship_north_term -
                               (bias_term * c - bias_term * s - bias_term);
    store.corrected_east[j] = across_value * c + along_value * s - ship_east_term -
                              (bias_term * s + bias_term * c - bias_term);
  }
}

}  // namespace obr
