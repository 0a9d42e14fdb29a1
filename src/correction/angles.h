// Degrees to radians as the correction has always computed them: with pi rounded to single
// precision, multiplied first and divided second.
#pragma once

namespace obr {

inline constexpr double PI_SINGLE = 3.1415927410125732;

inline double radians(double degrees) {
  return degrees * PI_SINGLE / 180.0;
}

}  // namespace obr
