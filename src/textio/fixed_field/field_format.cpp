// Field writers. The real writer works on the binary value itself: a double is m * 2^e, and
// for the few decimals of the output fields m * 10^d fits in 64 bits, so the rounded value
// is one shift and one comparison with half of the last place. Everything else goes through
// std::to_chars, which rounds the exact value too.
#include "textio/fixed_field/field_format.h"

#include "textio/fixed_field/fixed_point.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace obr {

namespace {

bool fill_asterisks(char* out, int width) {
  std::memset(out, '*', static_cast<size_t>(width));
  return false;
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
bool place_real(char* out, int width, bool negative, std::string_view integer_digits,
                std::string_view decimal_digits) {
  const bool zero_integer = integer_digits == "0";
  const int sign = negative ? 1 : 0;
  const int point_and_decimals = 1 + static_cast<int>(decimal_digits.size());
  int integer_length = static_cast<int>(integer_digits.size());
  if (zero_integer && sign + 1 + point_and_decimals > width) integer_length = 0;
  const int length = sign + integer_length + point_and_decimals;
  if (length > width) return fill_asterisks(out, width);
  char* p = out;
  std::memset(p, ' ', static_cast<size_t>(width - length));
  p += width - length;
  if (negative) *p++ = '-';
  std::memcpy(p, integer_digits.data(), static_cast<size_t>(integer_length));
  p += integer_length;
  *p++ = '.';
  std::memcpy(p, decimal_digits.data(), decimal_digits.size());
  return true;
}

bool format_real_by_to_chars(char* out, int width, int decimals, double value) {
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
  return place_real(out, width, negative, integer_digits, decimal_digits);
}

}  // namespace

bool format_text_field(char* out, int width, std::string_view text) {
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) {
    std::memcpy(out, text.data(), w);
    return true;
  }
  std::memset(out, ' ', w - text.size());
  std::memcpy(out + (w - text.size()), text.data(), text.size());
  return true;
}

bool format_integer_field(char* out, int width, int min_digits, int64_t value) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* first = digits_backwards(end, magnitude, min_digits);
  if (value < 0) *--first = '-';
  const int length = static_cast<int>(end - first);
  if (length > width) return fill_asterisks(out, width);
  // Fields are a few columns wide: plain loops beat calls into the C library.
  const int blanks = width - length;
  for (int k = 0; k < blanks; ++k) out[k] = ' ';
  for (int k = 0; k < length; ++k) out[blanks + k] = first[k];
  return true;
}

bool format_real_field(char* out, int width, int decimals, double value) {
  bool fits = true;
  if (width == 7 && decimals == 3 && format_f7_3(out, value, fits)) return fits;
  uint64_t scaled = 0;
  if (decimals > 3 || !fixed_point::round_to_decimals(value, decimals, scaled)) {
    if (!std::isfinite(value)) return fill_asterisks(out, width);
    return format_real_by_to_chars(out, width, decimals, value);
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
  if (length > width) return fill_asterisks(out, width);
  for (int k = 0; k < width - length; ++k) out[k] = ' ';
  for (int k = 0; k < length; ++k) out[width - length + k] = p[k];
  return true;
}

}  // namespace obr
