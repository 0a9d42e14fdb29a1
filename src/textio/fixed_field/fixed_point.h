// Fixed-point fields from the binary value itself: a double is m * 2^e, and for the few
// decimals of the output fields m * 10^d fits in 64 bits, so the value rounded to d decimals
// (ties to even) is one shift and one comparison with half of the last place. Inline, for the
// sample lines' F7.3 fields, which are most of the output.
#pragma once

#include <array>
#include <bit>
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

// Three characters as the low three bytes of a word, the first lowest.
constexpr uint64_t pack3(char a, char b, char c) {
  return static_cast<uint8_t>(a) | static_cast<uint64_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint64_t>(static_cast<uint8_t>(c)) << 16;
}

// The three characters before the period of an F7.3 field, by sign and integer part: "  7",
// " -7", " 42", "-42", "123". Negative parts above 99 do not fit and are never looked up.
inline constexpr std::array<std::array<uint32_t, 1000>, 2> F7_3_INTEGER_PARTS = [] {
  std::array<std::array<uint32_t, 1000>, 2> table{};
  for (int negative = 0; negative < 2; ++negative) {
    for (int v = 0; v < 1000; ++v) {
      const std::array<char, 3>& d = THREE_DIGITS[v];
      const char sign = negative ? '-' : ' ';
      const uint64_t chars = v >= 100  ? pack3(d[0], d[1], d[2])
                             : v >= 10 ? pack3(sign, d[1], d[2])
                                       : pack3(' ', sign, d[2]);
      table[negative][v] = static_cast<uint32_t>(chars);
    }
  }
  return table;
}();

inline constexpr std::array<uint32_t, 1000> F7_3_DECIMALS = [] {
  std::array<uint32_t, 1000> table{};
  for (int v = 0; v < 1000; ++v) {
    const std::array<char, 3>& d = THREE_DIGITS[v];
    table[v] = static_cast<uint32_t>(pack3(d[0], d[1], d[2]));
  }
  return table;
}();

// A blank and seven asterisks: the word of a value too wide for the field.
inline constexpr uint64_t BLANK_AND_ASTERISKS = ' ' | 0x2a2a2a2a2a2a2a00ULL;

// A blank and then the F7.3 field of the value rounded to thousandths, as the eight bytes of
// a word in memory order, so that the pair "1X,F7.3" of a sample line is a single store.
// Signs of measured values are random, so the sign is handled by a table, not by branches.
// A value too wide for the field adds one to `overflowed`, on the rare path alone.
inline uint64_t blank_and_f7_3(uint64_t negative, uint64_t thousandths, unsigned& overflowed) {
  static_assert(std::endian::native == std::endian::little);
  const uint64_t limit = 1000000 - negative * 900000;  // -99.999 and 999.999 fill the field
  if (thousandths >= limit) [[unlikely]] {
    ++overflowed;
    return BLANK_AND_ASTERISKS;
  }
  const uint64_t integer_part = thousandths / 1000;
  const uint64_t decimals = thousandths - integer_part * 1000;
  return ' ' | uint64_t{F7_3_INTEGER_PARTS[negative][integer_part]} << 8 | uint64_t{'.'} << 32 |
         uint64_t{F7_3_DECIMALS[decimals]} << 40;
}

// The word of blank_and_f7_3 for a value; false for a value beyond the exact arithmetic (huge
// or not finite), which the general writer handles.
inline bool blank_and_f7_3_of(double value, uint64_t& word, unsigned& overflowed) {
  uint64_t scaled = 0;
  if (!round_to_decimals(value, 3, scaled)) return false;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  word = blank_and_f7_3((bits >> 63) & static_cast<uint64_t>(scaled != 0), scaled, overflowed);
  return true;
}
inline bool blank_and_f7_3_of(double value, uint64_t& word) {
  unsigned overflowed = 0;
  return blank_and_f7_3_of(value, word, overflowed);
}

// The word of blank_and_f7_3 for the value `thousandths` / 1000, whose double rounds back to
// these thousandths; the integer stands for the value, so nothing is rounded.
inline uint64_t blank_and_f7_3_of_thousandths(int32_t thousandths, unsigned& overflowed) {
  const bool negative = thousandths < 0;
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(int64_t{thousandths})
                                      : static_cast<uint64_t>(thousandths);
  return blank_and_f7_3(negative, magnitude, overflowed);
}
inline uint64_t blank_and_f7_3_of_thousandths(int32_t thousandths) {
  unsigned overflowed = 0;
  return blank_and_f7_3_of_thousandths(thousandths, overflowed);
}

}  // namespace fixed_point

// F7.3 of value, with `fits` false when it is written as asterisks; false, with nothing
// written, for a value beyond the exact arithmetic (huge or not finite), which the general
// writer handles.
inline bool format_f7_3(char* out, double value, bool& fits) {
  uint64_t word;
  unsigned overflowed = 0;
  if (!fixed_point::blank_and_f7_3_of(value, word, overflowed)) return false;
  const uint64_t field = word >> 8;
  std::memcpy(out, &field, 7);
  fits = overflowed == 0;
  return true;
}

}  // namespace obr
