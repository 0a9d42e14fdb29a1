// Vector averaging of the ship's motion. Every sum adds record i + 1 first, then record i,
// then record i + 2; the results depend on that order in their last bits.
#include "correction/ship_motion.h"

#include <cmath>

#include "correction/angles.h"
#include "store/record_store.h"

namespace obr {

namespace {

bool is_missing(double value) {
  return value < MISSING_LIMIT;
}

// The sum of f over the triple, in the order i + 1, i, i + 2.
template <typename F>
double triple_sum(int i, F f) {
  return f(i + 1) + f(i) + f(i + 2);
}

}  // namespace

uint16_t missing_ship_values(const RecordStore& store, int i) {
  uint16_t missing = 0;
  unsigned bit = 0;
  for (const auto* values : {&store.ship_speed, &store.ship_heading, &store.ship_course}) {
    for (int r = i; r <= i + 2; ++r, ++bit) {
      if (is_missing((*values)[r])) missing |= static_cast<uint16_t>(1u << bit);
    }
  }
  return missing;
}

ShipMotion average_ship_motion(const RecordStore& store, int i) {
  const double mean_north_velocity =
      triple_sum(
          i, [&](int r) { return store.ship_speed[r] * std::cos(radians(store.ship_course[r])); }) /
      3.0;
  const double mean_east_velocity =
      triple_sum(
          i, [&](int r) { return store.ship_speed[r] * std::sin(radians(store.ship_course[r])); }) /
      3.0;
  const double mean_heading_north =
      triple_sum(i, [&](int r) { return std::cos(radians(store.ship_heading[r])) * 1.0; }) / 3.0;
  const double mean_heading_east =
      triple_sum(i, [&](int r) { return std::sin(radians(store.ship_heading[r])) * 1.0; }) / 3.0;

  ShipMotion motion;
  motion.mean_speed = std::sqrt(mean_east_velocity * mean_east_velocity +
                                mean_north_velocity * mean_north_velocity);
  motion.mean_course = std::atan2(mean_east_velocity, mean_north_velocity);
  motion.mean_heading = std::atan2(mean_heading_east, mean_heading_north);
  return motion;
}

}  // namespace obr
