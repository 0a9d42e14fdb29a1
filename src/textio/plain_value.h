// The common free-form value in one pass: [sign]digits[.digits], ending at a blank, tab,
// comma, slash or the end of the line. Nearly every value of a data set has this form, so the
// reader tries it first, inline, and hands anything else to the general conversion, which
// gives the same result for these values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "textio/word_scan.h"

namespace obr {

namespace plain_value_detail {

inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

inline bool ends_value(const char* p, const char* end) {
  return p == end || *p == ' ' || *p == '\t' || *p == ',' || *p == '/';
}

// Signs of measured values are random: they are taken without a branch. p < end.
inline const char* take_sign(const char* p, bool& negative) {
  const unsigned char c = static_cast<unsigned char>(*p);
  negative = c == '-';
  return p + (static_cast<unsigned>(c == '-') | static_cast<unsigned>(c == '+'));
}

inline double with_sign(double v, bool negative) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits |= static_cast<uint64_t>(negative) << 63;
  std::memcpy(&v, &bits, sizeof bits);
  return v;
}

}  // namespace plain_value_detail

// A real of at most eight characters after its sign, period included. Returns the end of
// the value with `out` set to the nearest double, or nullptr without touching `out` when the
// value needs the general conversion. p < end. It reads a word at a time: at least
// LINE_SLACK bytes after `p` must be readable, as they are in every line of a LineInput.
inline const char* read_plain_real(const char* p, const char* end, double& out) {
  using namespace word_scan;
  using namespace plain_value_detail;
  bool negative;
  const char* q = take_sign(p, negative);
  const size_t left = static_cast<size_t>(end - q);
  const unsigned window = left < 8 ? static_cast<unsigned>(left) : 8u;
  const uint64_t word = load_word(q);
  const unsigned integer_digits = std::min(first_marked(non_digit_bytes(word)), window);
  unsigned stop = integer_digits;
  unsigned decimals = 0;
  uint64_t digits = word;
  if (integer_digits < window && q[integer_digits] == '.') {
    if (integer_digits == 7) return nullptr;
    // The period borrows from the byte after it, so the bytes up to it are scanned as zeros.
    const uint64_t through_point = (uint64_t{1} << (8 * (integer_digits + 1))) - 1;
    const uint64_t fraction_word = (word & ~through_point) | (BYTES('0') & through_point);
    stop = std::min(first_marked(non_digit_bytes(fraction_word)), window);
    decimals = stop - integer_digits - 1;
    // The digits without the period: the bytes after it move down by one.
    const uint64_t below = (uint64_t{1} << (8 * integer_digits)) - 1;
    digits = (word & below) | ((word >> 8) & ~below);
  }
  const unsigned count = integer_digits + decimals;
  if (stop == 8 || count == 0 || !ends_value(q + stop, end)) return nullptr;
  // Both operands are exact, so the one rounding of the division gives the nearest double.
  out = with_sign(static_cast<double>(digits_value(digits, count)) / EXACT_POWERS_OF_TEN[decimals],
                  negative);
  return q + stop;
}

// An integer of at most 9 digits, p < end; nullptr when the value needs the general conversion.
inline const char* read_plain_integer(const char* p, const char* end, int32_t& out) {
  using namespace plain_value_detail;
  bool negative;
  p = take_sign(p, negative);
  int32_t value = 0;
  int count = 0;
  for (; p < end && *p >= '0' && *p <= '9' && count < 9; ++p, ++count) {
    value = value * 10 + (*p - '0');
  }
  if (count == 0 || !ends_value(p, end)) return nullptr;
  out = negative ? -value : value;
  return p;
}

}  // namespace obr
