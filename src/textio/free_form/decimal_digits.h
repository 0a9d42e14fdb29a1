// What every reader of decimal numbers shares: the digit test and the powers of ten that a
// double holds exactly, by which a value of few digits is scaled with a single rounding.
#pragma once

namespace obr {

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// 10^0 to 10^22: every power of ten below 2^53 * 2^22, exact as a double.
inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace obr
