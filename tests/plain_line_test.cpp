// The one-pass reading of a line of plain values, against the general conversion of each
// token: whatever lines it accepts, it must give every value exactly as the general reader
// does, and it must accept the lines instruments write.
#include "textio/free_form/plain_line.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/channel_file.h"
#include "textio/free_form/number_conversion.h"
#include "textio/free_form/plain_value.h"

namespace obr {
namespace {

struct Reading {
  bool accepted;
  std::vector<double> reals;
};

// The line followed by the readable slack that every line of an input file has.
Reading read_reals(const std::string& line, size_t count) {
  const std::string padded = testing::with_line_slack(line);
  Reading r{false, std::vector<double>(count, -1.0)};
  r.accepted = read_plain_line(std::string_view(padded.data(), line.size()), count,
                               [&r](size_t k, const PlainValue& v) {
                                 r.reals[k] = plain_digits_value(v.word, v.n, v.point, v.negative);
                                 return true;
                               });
  return r;
}

// Splits at blanks and tabs.
std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// Lines over an alphabet that makes plain values and near misses: signs and periods anywhere,
// exponent letters, commas and slashes, long runs of digits.
TEST(PlainLine, AcceptsOnlyWhatTheGeneralConversionReadsTheSame) {
  std::mt19937_64 rng(41);
  const char alphabet[] = "0123456789012345678901234567890123456789....--++  \t eEdD,/*'x";
  int accepted = 0;
  for (int n = 0; n < 400000; ++n) {
    std::string line;
    for (size_t k = rng() % 70; k > 0; --k) line += alphabet[rng() % (sizeof alphabet - 1)];
    const size_t count = 1 + rng() % 6;
    const Reading r = read_reals(line, count);
    if (!r.accepted) continue;
    ++accepted;
    const std::vector<std::string> tokens = tokens_of(line);
    ASSERT_GE(tokens.size(), count) << line;
    for (size_t k = 0; k < count; ++k) {
      double expected = 0.0;
      ASSERT_EQ(convert_real(tokens[k], expected), Conversion::ok) << line << " | " << tokens[k];
      ASSERT_EQ(std::memcmp(&r.reals[k], &expected, sizeof expected), 0) << tokens[k];
    }
  }
  EXPECT_GT(accepted, 1000);  // the alphabet makes plain lines often enough to matter
}

TEST(PlainLine, ReadsPlainFormsAndRefusesTheRest) {
  struct Case {
    std::string line;
    size_t count;
    bool accepted;
  } cases[] = {
      {"  71.166 -99.775  18.250  96.152  38.926", 5, true},
      {"1 2 3", 3, true},
      {"+5. -.5 .5 5.", 4, true},
      {"12345678 -1234.567", 2, true},
      {"1 2", 3, false},        // too few values
      {"123456789", 1, false},  // nine digits
      {"1.2.3", 1, false},      // two periods
      {"1 . 3", 3, false},      // a period alone
      {"1 -. 3", 3, false},     // a period after a sign
      {"1 - 3", 3, false},      // a sign alone
      {"1-2", 1, false},        // a sign inside
      {"1E5", 1, false},        // an exponent
      {"1,2", 1, false},        // a comma
      {"1 2 x", 2, true},       // what follows the read is not looked at
      // A value that reaches the 64th byte may go on past it.
      {"                                                            12345", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_reals(c.line, c.count).accepted, c.accepted) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace obr
