// The common free-form value, converted at once: [sign]digits[.digits] of at most eight
// characters after the sign. Nearly every value of a data set has this form, so the reader
// tries it first and hands anything else to the general conversion, which gives the same
// result for these values. A value is examined a word at a time: the eight bytes after its
// sign must be readable, as they are in every line of a LineInput (its slack).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/free_form/decimal_digits.h"
#include "textio/free_form/word_scan.h"

namespace obr {

namespace plain_value_detail {

// Multiplying by -1.0 is exact and keeps the value in the floating-point registers.
inline double with_sign(double v, bool negative) {
  static constexpr double SIGNS[] = {1.0, -1.0};
  return v * SIGNS[negative];
}

// A value's sign, and the word of the 1 to 8 characters after it.
struct Digits {
  bool negative;
  size_t n;
  uint64_t word;
};
// False when the value has no characters after its sign, or more than 8.
inline bool split_sign(const char* p, size_t length, Digits& d) {
  // Signs of measured values are random: they are taken without a branch.
  d.negative = *p == '-';
  const size_t sign = static_cast<size_t>(d.negative) | static_cast<size_t>(*p == '+');
  d.n = length - sign;
  if (d.n == 0 || d.n > 8) return false;
  d.word = word_scan::load_word(p + sign);
  return true;
}

// The high bits of the first n bytes of a word, n from 1 to 8.
inline uint64_t first_bytes(size_t n) {
  return word_scan::HIGH_BITS >> (8 * (8 - n));
}

}  // namespace plain_value_detail

// The value of a plain real whose n characters after the sign (1 to 8, digits and at most one
// period) start the word: `point` is the period's place, or n when there is none.
[[gnu::always_inline]] inline double plain_digits_value(uint64_t word, size_t n, size_t point,
                                                        bool negative) {
  using namespace plain_value_detail;
  size_t digits = n;
  size_t decimals = 0;
  if (point < n) {
    // The digits after the period move down by one over it.
    const uint64_t below = (uint64_t{1} << (8 * point)) - 1;
    word = (word & below) | ((word >> 8) & ~below);
    digits = n - 1;
    decimals = n - 1 - point;
  }
  // Both operands are exact, so the one rounding of the division gives the nearest double.
  const uint64_t value = word_scan::digits_value(word, static_cast<unsigned>(digits));
  return with_sign(static_cast<double>(value) / EXACT_POWERS_OF_TEN[decimals], negative);
}

// The value of the `length` characters at p when they are a plain real; false otherwise,
// with `out` untouched.
[[gnu::always_inline]] inline bool plain_real(const char* p, size_t length, double& out) {
  using namespace word_scan;
  using namespace plain_value_detail;
  Digits d;
  if (!split_sign(p, length, d)) return false;
  const size_t n = d.n;
  const uint64_t word = d.word;
  const uint64_t in_value = first_bytes(n);
  const uint64_t points = zero_bytes(word ^ BYTES('.')) & in_value;
  size_t point = n;
  if (points != 0) {
    if ((points & (points - 1)) != 0 || n == 1) return false;
    point = static_cast<unsigned>(__builtin_ctzll(points)) / 8;
  }
  // A period would borrow from the byte after it; as a '0' it is a digit among digits.
  const uint64_t as_digits =
      point < n ? word ^ (static_cast<uint64_t>('.' ^ '0') << (8 * point)) : word;
  if ((non_digit_bytes(as_digits) & in_value) != 0) return false;
  out = plain_digits_value(word, n, point, d.negative);
  return true;
}

// The value of the `length` characters at p when they are a sign and at most 8 digits.
[[gnu::always_inline]] inline bool plain_integer(const char* p, size_t length, int32_t& out) {
  using namespace word_scan;
  using namespace plain_value_detail;
  Digits d;
  if (!split_sign(p, length, d)) return false;
  if ((non_digit_bytes(d.word) & first_bytes(d.n)) != 0) return false;
  const int32_t value = static_cast<int32_t>(digits_value(d.word, static_cast<unsigned>(d.n)));
  out = d.negative ? -value : value;
  return true;
}

}  // namespace obr
