// Numeric conversion in one pass over the value. The common case, up to 19 significant digits
// with a small exponent, is exact with one multiplication or division of two exactly
// representable doubles; longer or larger values go through std::from_chars. Only a value
// that fails to convert is examined again for its form, to tell the two errors apart.
#include "textio/free_form/number_conversion.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "textio/free_form/decimal_digits.h"

namespace obr {

namespace {

constexpr int SIGNIFICANT_DIGITS = 27;

inline bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// The numeric form: only 0-9 + - . and the exponent letters E D Q in either case, at most one
// period, at most one exponent letter, and no exponent letter first.
bool has_numeric_form(std::string_view value) {
  if (value.empty() || is_exponent_letter(value.front())) return false;
  int periods = 0;
  int letters = 0;
  for (char c : value) {
    if (c == '.') {
      ++periods;
    } else if (is_exponent_letter(c)) {
      ++letters;
    } else if (!is_digit(c) && c != '+' && c != '-') {
      return false;
    }
  }
  return periods <= 1 && letters <= 1;
}

// The failure of a value that did not convert: a syntax error unless it has the numeric form.
Conversion failure_of(std::string_view value) {
  return has_numeric_form(value) ? Conversion::conversion_error : Conversion::syntax_error;
}

// The decimal value of a real: its first significant digits and the power of ten that
// scales them, value = digits * 10^exponent.
struct Decimal {
  bool negative = false;
  char digits[SIGNIFICANT_DIGITS];
  int count = 0;
  uint64_t leading = 0;  // the first 19 digits as an integer
  int64_t exponent = 0;
};

// Reads sign, digits, period and exponent; false when the value is no real.
bool scan_decimal(std::string_view value, Decimal& d) {
  const char* p = value.data();
  const char* end = p + value.size();
  if (p < end && (*p == '+' || *p == '-')) d.negative = *p++ == '-';
  bool any_digit = false;
  bool after_point = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (is_digit(c)) {
      any_digit = true;
      if (d.count == 0 && c == '0') {
        if (after_point) --d.exponent;
      } else if (d.count < SIGNIFICANT_DIGITS) {
        d.digits[d.count++] = c;
        if (d.count <= 19) d.leading = d.leading * 10 + static_cast<uint64_t>(c - '0');
        if (after_point) --d.exponent;
      } else if (!after_point) {
        ++d.exponent;  // an ignored digit before the period still scales the value
      }
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return false;
  if (p == end) return true;
  if (is_exponent_letter(*p))
    ++p;
  else if (*p != '+' && *p != '-')
    return false;
  bool negative_exponent = false;
  if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
  if (p == end) return false;
  int64_t written = 0;
  for (; p < end; ++p) {
    if (!is_digit(*p)) return false;
    if (written < 1000000) written = written * 10 + (*p - '0');
  }
  d.exponent += negative_exponent ? -written : written;
  return true;
}

// The nearest double to the decimal value; false on overflow.
bool decimal_to_double(const Decimal& d, double& out) {
  const double zero = d.negative ? -0.0 : 0.0;
  if (d.count == 0) {
    out = zero;
    return true;
  }
  // The leading digit's power of ten decides far outside the range of doubles.
  const int64_t magnitude = d.count - 1 + d.exponent;
  if (magnitude > 310) return false;
  if (magnitude < -330) {
    out = zero;
    return true;
  }
  if (d.count <= 19 && d.leading <= (uint64_t{1} << 53) && d.exponent >= -22 && d.exponent <= 22) {
    double m = static_cast<double>(d.leading);
    double v =
        d.exponent < 0 ? m / EXACT_POWERS_OF_TEN[-d.exponent] : m * EXACT_POWERS_OF_TEN[d.exponent];
    out = d.negative ? -v : v;
    return true;
  }
  char text[SIGNIFICANT_DIGITS + 16];
  std::memcpy(text, d.digits, static_cast<size_t>(d.count));
  char* p = text + d.count;
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, d.exponent).ptr;
  double v = 0.0;
  std::from_chars_result result = std::from_chars(text, p, v);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude >= 0) return false;
    v = 0.0;
  }
  out = d.negative ? -v : v;
  return true;
}

}  // namespace

Conversion convert_real(std::string_view value, double& out) {
  Decimal d;
  // A value that scans as a real has the numeric form; only a failed one is examined again.
  if (!scan_decimal(value, d)) return failure_of(value);
  if (!decimal_to_double(d, out)) return Conversion::conversion_error;
  return Conversion::ok;
}

Conversion convert_integer(std::string_view value, int32_t& out) {
  const char* p = value.data();
  const char* end = p + value.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  uint64_t magnitude = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (magnitude <= 2147483648u) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p == end && p != digits) {
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return Conversion::conversion_error;
    out = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
    return Conversion::ok;
  }
  // A period or an exponent letter makes it a real, truncated toward zero.
  if (value.find_first_of(".EeDdQq") == std::string_view::npos) return failure_of(value);
  double real = 0.0;
  Conversion status = convert_real(value, real);
  if (status != Conversion::ok) return status;
  if (!(real > -2147483649.0 && real < 2147483648.0)) return Conversion::conversion_error;
  out = static_cast<int32_t>(real);
  return Conversion::ok;
}

}  // namespace obr
