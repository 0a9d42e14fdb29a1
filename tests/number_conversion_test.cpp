// Free-form numeric values: the conversion rules, the two kinds of failure, and property tests
// against the C library's strtod and a plain integer reference.
#include "textio/free_form/number_conversion.h"
#include "textio/free_form/plain_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/channel_file.h"

namespace obr {
namespace {

// Checks convert_real and convert_integer against tables of chosen texts first, then against a
// reference on generated ones: strtod for reals, the generated whole number itself for integers.
// The last test takes these two general conversions as its own reference for plain_real and
// plain_integer, so its verdict is only as good as the tests before it. Each generator has a fixed
// seed, so a failing text comes up again on the next run.
TEST(ConvertReal, AcceptsEveryExponentForm) {
  // Some rows guard the edges. 1E-400 underflows to zero and still counts as ok, while 2.5e-324
  // lies just above half the smallest subnormal and so rounds up to it. Leading zeros must not use
  // up the 27 counted digits. The last text has 39 digits, and the 12 past the 27th must still
  // scale the value, or it would come out 10^12 times too small.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12.345", 12.345},
      {"+12.345", 12.345},
      {"12.345E0", 12.345},
      {".12345E2", 12.345},
      {"5", 5.0},
      {"1.5E2", 150.0},
      {"1.5D2", 150.0},
      {"1.5Q2", 150.0},
      {"1.5e+2", 150.0},
      {"1.5d-2", 0.015},
      {"1.5q2", 150.0},
      {"1.5+2", 150.0},
      {"1.5-2", 0.015},
      {"5.", 5.0},
      {"-.5", -0.5},
      {"1E-400", 0.0},
      {"-0", -0.0},
      {"0.000", 0.0},
      {"1E308", 1e308},
      {"2.5e-324", 5e-324},
      {"000000000000000000000000000000001.5", 1.5},
      {"0.0000000000000000000000000000012345", 1.2345e-30},
      {"179769313486231570000000000000000000000e270", 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    // No row expects -7, so a conversion that returned ok without storing a value would be caught.
    double value = -7.0;
    ASSERT_EQ(convert_real(c.text, value), Conversion::ok) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
    // The comparison above holds -0.0 equal to 0.0; only the sign bit tells the row "-0" from a
    // plain zero.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text;
  }
}

TEST(ConvertReal, CountsOnlyTheFirst27SignificantDigits) {
  double value = 0.0;
  // 28 nines: the 28th is ignored, not rounded, so the value is that of 27 nines.
  ASSERT_EQ(convert_real("9999999999999999999999999999", value), Conversion::ok);
  EXPECT_EQ(value, std::strtod("999999999999999999999999999e1", nullptr));
  ASSERT_EQ(convert_real("1.00000000000000000000000000999", value), Conversion::ok);
  EXPECT_EQ(value, 1.0);
  // A halfway case whose deciding digit is the 28th: ignored, so it rounds down.
  ASSERT_EQ(convert_real("9007199254740993.000000000009", value), Conversion::ok);
  // 9007199254740993 is 2^53 + 1, midway between the doubles ending in 992 and 994, and the tie
  // goes to the even one, 992. Had the final 9, the 28th digit, been counted, the value would lie
  // above the middle and give 994.
  EXPECT_EQ(value, 9007199254740992.0);
}

// Every text refused for its syntax is refused the same way for both types. The types part only
// where the real is fine but the integer is not: 3E9 is beyond 32 bits, and "1-2" is 0.01 as a
// real yet no integer, although the next test takes "1.5+2" as 150.
TEST(ConvertValues, TellSyntaxFromConversionErrors) {
  struct Case {
    const char* text;
    Conversion as_real;
    Conversion as_integer;
  } cases[] = {
      {"5abc", Conversion::syntax_error, Conversion::syntax_error},
      {"7x", Conversion::syntax_error, Conversion::syntax_error},
      {"12.3x", Conversion::syntax_error, Conversion::syntax_error},
      {"1.2.3", Conversion::syntax_error, Conversion::syntax_error},
      {"1E5E5", Conversion::syntax_error, Conversion::syntax_error},
      {"1E5D5", Conversion::syntax_error, Conversion::syntax_error},
      {"E5", Conversion::syntax_error, Conversion::syntax_error},
      {"*5", Conversion::syntax_error, Conversion::syntax_error},
      {"1-2x", Conversion::syntax_error, Conversion::syntax_error},
      {"1.5+3-2", Conversion::conversion_error, Conversion::conversion_error},
      {"1-2", Conversion::ok, Conversion::conversion_error},
      {"1E400", Conversion::conversion_error, Conversion::conversion_error},
      {"1E999", Conversion::conversion_error, Conversion::conversion_error},
      {"-1.8E308", Conversion::conversion_error, Conversion::conversion_error},
      {"--5", Conversion::conversion_error, Conversion::conversion_error},
      {"5-", Conversion::conversion_error, Conversion::conversion_error},
      {"1.5E", Conversion::conversion_error, Conversion::conversion_error},
      {"+", Conversion::conversion_error, Conversion::conversion_error},
      {".", Conversion::conversion_error, Conversion::conversion_error},
      {"2147483648", Conversion::ok, Conversion::conversion_error},
      {"-2147483649", Conversion::ok, Conversion::conversion_error},
      {"3E9", Conversion::ok, Conversion::conversion_error},
  };
  for (const Case& c : cases) {
    double real = 0.0;
    int32_t integer = 0;
    // Only the statuses are compared here, and a mismatch does not end the loop, so one run shows
    // every row that differs.
    EXPECT_EQ(convert_real(c.text, real), c.as_real) << c.text << " as a real";
    EXPECT_EQ(convert_integer(c.text, integer), c.as_integer) << c.text << " as an integer";
  }
}

// The range applies after truncation: 2147483647.9 is above the largest int32_t, but its whole
// part fits, so it converts.
TEST(ConvertInteger, TakesTheRangeAndTruncatesReals) {
  struct Case {
    const char* text;
    // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int, and
    // the minus sign would be applied to a wider type.
    int32_t expected;
  } cases[] = {
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"+12", 12},
      {"007", 7},
      {"3.7", 3},
      {"-3.7", -3},
      {"2E1", 20},
      {"1E3", 1000},
      {"-0.5", 0},
      {"1.5+2", 150},
      {"2147483647.9", 2147483647},
      {"-2147483648.9", -2147483647 - 1},
      {"00000000000000000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    int32_t value = -7;
    ASSERT_EQ(convert_integer(c.text, value), Conversion::ok) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

// A random decimal of 1 to 27 significant digits in one of the exponent forms, and the same
// value in the E form that strtod reads.
std::pair<std::string, std::string> random_decimal(std::mt19937_64& rng) {
  std::string digits;
  // At most 27 digits, so the digit limit of convert_real never cuts anything off and strtod,
  // which has no such limit, must give the same value.
  const int count = 1 + static_cast<int>(rng() % 27);
  for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + rng() % 10);
  // The point may fall at either end: the digits 1234 give ".1234" for 0, "1.234" for 1 and
  // "1234." for 4.
  const int point = static_cast<int>(rng() % (count + 1));
  std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
  if (rng() % 4 == 0) mantissa = (rng() & 1 ? "-" : "+") + mantissa;
  // From -350 to 349, which runs past both ends of the range of a double, so overflow and
  // underflow both come up.
  const int exponent = static_cast<int>(rng() % 700) - 350;
  const std::string exp_digits = std::to_string(std::abs(exponent));
  const std::string sign = exponent < 0 ? "-" : "+";
  static const char* letters[] = {"E", "e", "D", "d", "Q", "q"};
  std::string form;
  switch (rng() % 4) {
    case 0:
      form = mantissa + letters[rng() % 6] + sign + exp_digits;
      break;
    case 1:
      form = mantissa + sign + exp_digits;  // the sign-only exponent
      break;
    case 2:
      // A plus sign is left out here, as in "1.5E2"; the first form always writes the sign.
      form = mantissa + letters[rng() % 6] + (exponent < 0 ? "-" : "") + exp_digits;
      break;
    default:
      // Without an exponent strtod can read the text as it stands, so both strings are the same.
      return {mantissa, mantissa};
  }
  return {form, mantissa + "e" + sign + exp_digits};
}

TEST(ConvertReal, EqualsStrtodOnRandomDecimals) {
  std::mt19937_64 rng(5);
  int mismatches = 0;
  for (int n = 0; n < 400000; ++n) {
    auto [text, e_form] = random_decimal(rng);
    errno = 0;
    const double expected = std::strtod(e_form.c_str(), nullptr);
    // strtod answers an overflow with an infinity, where convert_real has to report a conversion
    // error. Underflow is no error and is compared like any other value.
    const bool overflow = std::isinf(expected);
    double value = 0.0;
    const Conversion status = convert_real(text, value);
    if (overflow) {
      if (status != Conversion::conversion_error && ++mismatches <= 10) {
        ADD_FAILURE() << text << " overflows but converted";
      }
      continue;
    }
    // The bytes are compared, so a zero of the wrong sign is a mismatch too. The counter goes up
    // for each mismatch, but only the first ten are printed; the check after the loop sees the
    // full count.
    if ((status != Conversion::ok || std::memcmp(&value, &expected, sizeof value) != 0) &&
        ++mismatches <= 10) {
      ADD_FAILURE() << text << ": got " << value << ", strtod gives " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ConvertInteger, EqualsAPlainReferenceOnRandomValues) {
  std::mt19937_64 rng(11);
  int mismatches = 0;
  for (int n = 0; n < 200000; ++n) {
    // From -3000000000 to 2999999999, so more than a quarter of the values fall outside int32_t,
    // on both sides.
    const int64_t whole = static_cast<int64_t>(rng() % 6000000000ULL) - 3000000000LL;
    std::string text = std::to_string(whole);
    const bool with_fraction = rng() % 3 == 0;
    if (with_fraction) text += "." + std::to_string(rng() % 1000);
    int32_t value = 0;
    const Conversion status = convert_integer(text, value);
    // Truncation toward zero of a fraction keeps the whole part.
    const bool in_range = whole >= -2147483648LL && whole <= 2147483647LL;
    // When the value is out of range only the status counts; what is left in the result is not
    // looked at.
    const bool ok = in_range ? status == Conversion::ok && value == whole
                             : status == Conversion::conversion_error;
    if (!ok && ++mismatches <= 10) ADD_FAILURE() << text << " gave " << value;
  }
  EXPECT_EQ(mismatches, 0);
}

// The one-step conversion of plain values must take the common shapes, and whatever it takes
// it must convert exactly as the general conversion does.
TEST(PlainValue, TakesTheCommonShapesAndAgreesWithTheGeneralConversion) {
  std::mt19937_64 rng(17);
  const char alphabet[] = "0123456789.+-eE,/ \t*x";
  int taken = 0;
  for (int n = 0; n < 300000; ++n) {
    std::string token;
    // Even turns print a number from -1000 to 1000 with up to four decimals, the common shape. Odd
    // turns string together random characters, separators included, to look for texts the plain
    // conversion takes wrongly.
    if (n % 2 == 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng() % 5),
                    static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000);
      token = text;
    } else {
      // The size of the array includes the closing null character, hence the minus one.
      for (size_t k = 1 + rng() % 10; k > 0; --k) token += alphabet[rng() % (sizeof alphabet - 1)];
    }
    const std::string line = testing::with_line_slack(token, ' ');
    double plain = 0.0;
    if (plain_real(line.data(), token.size(), plain)) {
      ++taken;
      double general = 0.0;
      ASSERT_EQ(convert_real(token, general), Conversion::ok) << token;
      ASSERT_EQ(std::memcmp(&plain, &general, sizeof plain), 0) << token;
    } else if (n % 2 == 0 && token.size() - (token[0] == '-' ? 1 : 0) <= 8) {
      ADD_FAILURE() << "a common value was left to the general conversion: " << token;
    }
    int32_t plain_integer_value = 0;
    // For integers only agreement is checked; a refusal is never reported.
    if (plain_integer(line.data(), token.size(), plain_integer_value)) {
      int32_t general = 0;
      ASSERT_EQ(convert_integer(token, general), Conversion::ok) << token;
      ASSERT_EQ(plain_integer_value, general) << token;
    }
  }
  // The even turns can give at most 150000 taken values, so some of the random tokens must have
  // been taken as well.
  EXPECT_GT(taken, 150000);
}

}  // namespace
}  // namespace obr
