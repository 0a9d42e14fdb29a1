// The ship's motion over a triple: a triple with a missing ship value is dropped; for the
// others the three records' velocities and headings are averaged as vectors.
#pragma once

#include <cstdint>

namespace obr {

struct RecordStore;

inline constexpr double MISSING_LIMIT = -98.0;

struct ShipMotion {
  double mean_speed = 0.0;    // length of the mean velocity
  double mean_course = 0.0;   // direction of the mean velocity, radians from north to east
  double mean_heading = 0.0;  // direction of the mean heading, radians
};

// The nine ship values of records i to i + 2 that are below MISSING_LIMIT: bit k for the k-th
// in the order tested, ship_speed of records i, i + 1, i + 2, then ship_heading, ship_course.
uint16_t missing_ship_values(const RecordStore& store, int i);

// True when one of the nine ship values of records i to i + 2 is below MISSING_LIMIT.
inline bool ship_values_missing(const RecordStore& store, int i) {
  return missing_ship_values(store, i) != 0;
}

ShipMotion average_ship_motion(const RecordStore& store, int i);

}  // namespace obr
