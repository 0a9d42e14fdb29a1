// Fixed-point fields from the binary value itself: a double is m * 2^e, and for the few
// decimals of the output fields m * 10^d fits in 64 bits, so the value rounded to d decimals
// (ties to even) is one shift and one comparison with half of the last place. Inline, for the
// sample lines' F7.3 fields, which are most of the output.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace obr {

namespace fixed_point {

inline constexpr uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000};

// The magnitude of x rounded to d decimals, as an integer count of 10^-d, when x is small
// enough for the exact integer arithmetic; false otherwise.
inline bool round_to_decimals(double x, int decimals, uint64_t& scaled) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent;
  if (biased_exponent == 0) {
    exponent = -1074;
  } else {
    mantissa |= uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  // Integral values of 2^52 and above need no rounding but are far too wide for these
  // fields; the general path handles them.
  if (exponent >= 0) return false;
  const uint64_t product = mantissa * POWERS_OF_TEN[decimals];  // below 2^63
  const int shift = -exponent;
  if (shift >= 64) {
    scaled = 0;  // below 2^63 / 2^64 = 0.5 of the last place
    return true;
  }
  const uint64_t quotient = product >> shift;
  const uint64_t remainder = product & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  // Ties to even, without branches: the digits are random, so a branch would be mispredicted
  // half the time.
  const uint64_t above = remainder > half;
  const uint64_t tie_to_odd = (remainder == half) & quotient;
  scaled = quotient + (above | tie_to_odd);
  return true;
}

// "000" to "999", for writing three digits at a time.
inline constexpr std::array<std::array<char, 3>, 1000> THREE_DIGITS = [] {
  std::array<std::array<char, 3>, 1000> table{};
  for (int v = 0; v < 1000; ++v) {
    table[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                static_cast<char>('0' + v % 10)};
  }
  return table;
}();

// F7.3, the field of every sample value, from the value rounded to thousandths. Signs of
// measured values are random, so the sign is handled by arithmetic, not by branches.
inline void write_f7_3(char* out, uint64_t negative, uint64_t thousandths) {
  const uint64_t limit = 1000000 - negative * 900000;  // -99.999 and 999.999 fill the field
  if (thousandths >= limit) {
    std::memset(out, '*', 7);
    return;
  }
  const uint64_t integer_part = thousandths / 1000;
  const std::array<char, 3>& decimals = THREE_DIGITS[thousandths - integer_part * 1000];
  const std::array<char, 3>& integer = THREE_DIGITS[integer_part];
  const char sign = static_cast<char>(' ' + negative * ('-' - ' '));
  const bool three_digits = integer_part >= 100;
  const bool two_digits = integer_part >= 10;
  out[0] = three_digits ? integer[0] : (two_digits ? sign : ' ');
  out[1] = two_digits ? integer[1] : sign;
  out[2] = integer[2];
  out[3] = '.';
  out[4] = decimals[0];
  out[5] = decimals[1];
  out[6] = decimals[2];
}

}  // namespace fixed_point

// F7.3 of value; false, with nothing written, for a value beyond the exact arithmetic (huge or
// not finite), which the general writer handles.
inline bool format_f7_3(char* out, double value) {
  uint64_t scaled = 0;
  if (!fixed_point::round_to_decimals(value, 3, scaled)) return false;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  fixed_point::write_f7_3(out, (bits >> 63) & static_cast<uint64_t>(scaled != 0), scaled);
  return true;
}

}  // namespace obr
