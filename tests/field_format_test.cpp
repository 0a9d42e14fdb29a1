// The field writers: the rules for text, integer and real fields, and a property test of
// the real writer against the C library's exact fixed-point formatting.
#include "textio/fixed_field/field_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace obr {
namespace {

// The '?' filling makes a position that the writer leaves untouched show up in the comparison.
std::string integer_field(int width, int min_digits, int64_t value) {
  std::string out(static_cast<size_t>(width), '?');
  format_integer_field(out.data(), width, min_digits, value);
  return out;
}

std::string real_field(int width, int decimals, double value) {
  std::string out(static_cast<size_t>(width), '?');
  format_real_field(out.data(), width, decimals, value);
  return out;
}

std::string text_field(int width, std::string_view text) {
  std::string out(static_cast<size_t>(width), '?');
  format_text_field(out.data(), width, text);
  return out;
}

// Minimum digits are filled with zeros and the sign comes on top: -7 with three digits needs four
// positions, so width 5 gives " -007" and width 3 gives stars. A zero with no minimum digits
// leaves the field blank.
TEST(IntegerField, FollowsTheFieldRules) {
  struct Case {
    int width, min_digits;
    int64_t value;
    const char* expected;
  } cases[] = {
      {3, 1, 7, "  7"},
      {3, 1, -7, " -7"},
      {2, 1, -10, "**"},
      {4, 1, -999, "-999"},
      {3, 1, 1000, "***"},
      {3, 3, 7, "007"},
      {3, 3, 0, "000"},
      {3, 3, -7, "***"},
      {2, 1, 99, "99"},
      {2, 1, -9, "-9"},
      {2, 1, 100, "**"},
      {2, 1, 0, " 0"},
      {3, 0, 0, "   "},
      {3, 3, 999, "999"},
      {3, 3, 1000, "***"},
      {5, 3, -7, " -007"},
      {11, 1, -2147483648LL, "-2147483648"},
      {4, 1, 2147483647, "****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integer_field(c.width, c.min_digits, c.value), c.expected)
        << "I" << c.width << "." << c.min_digits << " of " << c.value;
  }
}

// Text that is too long keeps its first characters. Trailing blanks count as text, so "a  " in
// width 4 gets just one blank in front.
TEST(TextField, RightJustifiesOrCuts) {
  EXPECT_EQ(text_field(5, "ab"), "   ab");
  EXPECT_EQ(text_field(2, "ab"), "ab");
  EXPECT_EQ(text_field(2, "abcd"), "ab");
  EXPECT_EQ(text_field(4, "a  "), " a  ");
}

// Rounding uses the exact binary value. 0.0625 and 0.1875 are true ties and go to the even digit,
// 0.062 and 0.188, while 2.0005 is stored just above its tie and 1.0005 just below. The sign is
// settled after rounding: -0.0004 prints without one, -0.0006 as -0.001.
TEST(RealField, FollowsTheFieldRules) {
  struct Case {
    int width, decimals;
    double value;
    const char* expected;
  } cases[] = {
      {7, 3, 0.5, "  0.500"},
      {7, 3, -0.5, " -0.500"},
      {7, 3, 12.5, " 12.500"},
      {7, 3, -12.5, "-12.500"},
      {7, 3, 100.0, "100.000"},
      {7, 3, -99.999, "-99.999"},
      {7, 3, -100.0, "*******"},
      {7, 3, 999.9995, "*******"},
      {7, 3, 0.0, "  0.000"},
      {7, 3, -0.0, "  0.000"},
      {7, 3, -0.0006, " -0.001"},
      {7, 3, -0.0004, "  0.000"},
      {7, 3, 0.0625, "  0.062"},
      {7, 3, 0.1875, "  0.188"},
      {7, 3, 2.0005, "  2.001"},
      {7, 3, 1.0005, "  1.000"},
      {5, 3, -0.5, "-.500"},
      {5, 3, 0.5, "0.500"},
      {4, 3, 0.5, ".500"},
      {4, 3, -0.5, "****"},
      {7, 3, 0.0999, "  0.100"},
      {7, 3, 999.0, "999.000"},
      {7, 3, 99.9996, "100.000"},
      {7, 3, -99.9996, "*******"},
      {7, 3, 5e-324, "  0.000"},
      {7, 3, -5e-324, "  0.000"},
      {7, 3, 1e300, "*******"},
      {7, 3, std::numeric_limits<double>::infinity(), "*******"},
      {7, 3, -std::numeric_limits<double>::infinity(), "*******"},
      {7, 3, std::numeric_limits<double>::quiet_NaN(), "*******"},
      {10, 5, 3.14159265, "   3.14159"},
      {6, 0, 2.5, "    2."},
      {6, 0, 3.5, "    4."},
      {25, 3, 4503599627370497.0, "     4503599627370497.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(real_field(c.width, c.decimals, c.value), c.expected)
        << "F" << c.width << "." << c.decimals << " of " << c.value;
  }
}

// The independent reference: the C library rounds the exact binary value, ties to even.
std::string reference_real_field(int width, int decimals, double value) {
  // The largest double has 309 digits before the point, so sign, point and the few decimals used
  // here still fit.
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s(text);
  bool negative = s.front() == '-';
  if (negative) s.erase(0, 1);
  // A value that rounds to zero loses its sign, as "-0.000" must print as "0.000".
  if (s.find_first_not_of("0.") == std::string::npos) negative = false;
  // For -0.5 in width 5, "0.500" plus the sign needs six positions, so the zero goes and "-.500"
  // fits. In width 4 even that is too long and the field becomes stars.
  if (s.rfind("0.", 0) == 0 && static_cast<int>(s.size()) + (negative ? 1 : 0) + 0 > width) {
    s.erase(0, 1);  // the optional leading 0 gives way where the field has no room for it
  }
  if (negative) s.insert(0, "-");
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// Uniform values alone would seldom land on a rounding tie or a field edge, so four of the six
// equally likely choices aim there.
double random_field_value(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_real_distribution<double> wide(-1100.0, 1100.0);
  std::uniform_int_distribution<int64_t> thousandths(-1000000, 1000000);
  switch (pick(rng)) {
    case 0:
      return wide(rng);
    case 1: {
      // A decimal tie of the fourth place, stored just above or below it, and its neighbours.
      double tie = (static_cast<double>(thousandths(rng)) + 0.5) / 1000.0;
      // One representable step up or down, by a random bit, puts the value right beside the tie's
      // stored value.
      return std::nextafter(tie, (rng() & 1) ? 1e9 : -1e9);
    }
    case 2:
      return (static_cast<double>(thousandths(rng)) + 0.5) / 1000.0;
    case 3: {
      // Exact binary ties: multiples of 1/16 and 1/2048 fall on or near the half thousandth.
      return static_cast<double>(thousandths(rng)) / 2048.0;
    }
    case 4: {
      // Near the field edges 100.000, -99.999 and the carries 999.9995, 0.0999.
      const double edges[] = {99.9995, 100.0, -99.9995, -99.999, 999.9995, 0.0999, 9.9995, 0.0005};
      double e = edges[rng() % 8];
      // Gives -32 to 31 representable steps, so values on both sides of the edge and the edge
      // itself occur.
      int steps = static_cast<int>(rng() % 64) - 32;
      for (int k = 0; k < std::abs(steps); ++k) e = std::nextafter(e, steps > 0 ? 1e9 : -1e9);
      return e;
    }
    default: {
      // Random bits reach every kind of double: subnormals, huge values, infinities and NaN.
      uint64_t bits = rng();
      double any;
      std::memcpy(&any, &bits, sizeof any);
      return any;
    }
  }
}

TEST(RealField, EqualsExactFormattingForMillionsOfValues) {
  // The fixed seed repeats the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(20261218);
  const int formats[][2] = {{7, 3}, {5, 3}, {4, 3}, {9, 2}, {6, 1}, {12, 4}};
  long mismatches = 0;
  for (int n = 0; n < 3000000; ++n) {
    const double value = random_field_value(rng);
    // Five of six values use F7.3. Each sixth takes the other formats in turn: n = 0 picks index
    // 1, n = 6 index 2, and n = 30 index 1 again.
    const int* f = formats[n % 6 == 0 ? 1 + (n / 6) % 5 : 0];
    const std::string got = real_field(f[0], f[1], value);
    // The C library would print "inf" or "nan" here, so the stars are expected directly.
    const std::string want = std::isfinite(value) ? reference_real_field(f[0], f[1], value)
                                                  : std::string(static_cast<size_t>(f[0]), '*');
    // The count goes up on every mismatch, but only the first ten are reported, which keeps a
    // broken writer from flooding the log.
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "F" << f[0] << "." << f[1] << " of " << value << " (" << std::hexfloat
                    << value << "): got '" << got << "', want '" << want << "'";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace obr
