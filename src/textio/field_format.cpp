// Field writers. The real writer works on the binary value itself: a double is m * 2^e, and
// for the few decimals of the output fields m * 10^d fits in 64 bits, so the rounded value
// is one shift and one comparison with half of the last place. Everything else goes through
// std::to_chars, which rounds the exact value too.
#include "textio/field_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace obr {

namespace {

void fill_asterisks(char* out, int width) {
  std::memset(out, '*', static_cast<size_t>(width));
}

// Writes the decimal digits of v backwards, ending before `end`; returns the first digit.
char* digits_backwards(char* end, uint64_t v, int min_digits) {
  char* p = end;
  int count = 0;
  while (v != 0 || count < min_digits) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
    ++count;
  }
  return p;
}

// Places an already rounded real: the integer part's digits, d decimal digits, and a sign.
void place_real(char* out, int width, bool negative, std::string_view integer_digits,
                std::string_view decimal_digits) {
  const bool zero_integer = integer_digits == "0";
  const int sign = negative ? 1 : 0;
  const int point_and_decimals = 1 + static_cast<int>(decimal_digits.size());
  int integer_length = static_cast<int>(integer_digits.size());
  if (zero_integer && sign + 1 + point_and_decimals > width) integer_length = 0;
  const int length = sign + integer_length + point_and_decimals;
  if (length > width) {
    fill_asterisks(out, width);
    return;
  }
  char* p = out;
  std::memset(p, ' ', static_cast<size_t>(width - length));
  p += width - length;
  if (negative) *p++ = '-';
  std::memcpy(p, integer_digits.data(), static_cast<size_t>(integer_length));
  p += integer_length;
  *p++ = '.';
  std::memcpy(p, decimal_digits.data(), decimal_digits.size());
}

constexpr uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000};

// The magnitude of x rounded to d decimals, as an integer count of 10^-d, when x is small
// enough for the exact integer arithmetic; false otherwise.
[[gnu::always_inline]] inline bool round_to_decimals(double x, int decimals, uint64_t& scaled) {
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
constexpr std::array<std::array<char, 3>, 1000> THREE_DIGITS = [] {
  std::array<std::array<char, 3>, 1000> table{};
  for (int v = 0; v < 1000; ++v) {
    table[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                static_cast<char>('0' + v % 10)};
  }
  return table;
}();

// F7.3, the field of every sample value, from the value rounded to thousandths. Signs of
// measured values are random, so the sign is handled by arithmetic, not by branches.
[[gnu::always_inline]] inline void write_f7_3(char* out, uint64_t negative, uint64_t thousandths) {
  const uint64_t limit = 1000000 - negative * 900000;  // -99.999 and 999.999 fill the field
  if (thousandths >= limit) {
    fill_asterisks(out, 7);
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

void format_real_by_to_chars(char* out, int width, int decimals, double value) {
  char text[400];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string_view written(text, static_cast<size_t>(result.ptr - text));
  bool negative = !written.empty() && written.front() == '-';
  if (negative) written.remove_prefix(1);
  size_t point = written.find('.');
  std::string_view integer_digits = written.substr(0, point);
  std::string_view decimal_digits =
      point == std::string_view::npos ? std::string_view() : written.substr(point + 1);
  if (written.find_first_not_of("0.") == std::string_view::npos) negative = false;
  place_real(out, width, negative, integer_digits, decimal_digits);
}

}  // namespace

void format_text_field(char* out, int width, std::string_view text) {
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) {
    std::memcpy(out, text.data(), w);
    return;
  }
  std::memset(out, ' ', w - text.size());
  std::memcpy(out + (w - text.size()), text.data(), text.size());
}

void format_integer_field(char* out, int width, int min_digits, int64_t value) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* first = digits_backwards(end, magnitude, min_digits);
  if (value < 0) *--first = '-';
  const int length = static_cast<int>(end - first);
  if (length > width) {
    fill_asterisks(out, width);
    return;
  }
  // Fields are a few columns wide: plain loops beat calls into the C library.
  const int blanks = width - length;
  for (int k = 0; k < blanks; ++k) out[k] = ' ';
  for (int k = 0; k < length; ++k) out[blanks + k] = first[k];
}

void format_real_field(char* out, int width, int decimals, double value) {
  uint64_t scaled = 0;
  if (width == 7 && decimals == 3 && round_to_decimals(value, 3, scaled)) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    write_f7_3(out, (bits >> 63) & static_cast<uint64_t>(scaled != 0), scaled);
    return;
  }
  if (decimals > 3 || !round_to_decimals(value, decimals, scaled)) {
    if (!std::isfinite(value)) {
      fill_asterisks(out, width);
    } else {
      format_real_by_to_chars(out, width, decimals, value);
    }
    return;
  }
  // The field is built backwards from its last decimal digit.
  char text[32];
  char* const text_end = text + sizeof text;
  char* p = text_end;
  uint64_t integer_part = scaled;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + integer_part % 10);
    integer_part /= 10;
  }
  *--p = '.';
  const bool negative = std::signbit(value) && scaled != 0;
  const int sign = negative ? 1 : 0;
  // A zero integer part keeps its 0 only where the field has room for it.
  if (integer_part != 0 || sign + 2 + decimals <= width) {
    do {
      *--p = static_cast<char>('0' + integer_part % 10);
      integer_part /= 10;
    } while (integer_part != 0);
  }
  if (negative) *--p = '-';
  const int length = static_cast<int>(text_end - p);
  if (length > width) {
    fill_asterisks(out, width);
    return;
  }
  for (int k = 0; k < width - length; ++k) out[k] = ' ';
  for (int k = 0; k < length; ++k) out[width - length + k] = p[k];
}

}  // namespace obr
