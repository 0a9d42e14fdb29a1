// Sample values kept as thousandths: the store must give back every value exactly as it was
// set, and the F7.3 field written from the thousandths must be the field that the general
// writer makes of the value itself, for every number of thousandths the store may hold.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/record_store.h"
#include "textio/fixed_field/f7_3_words.h"
#include "textio/fixed_field/field_format.h"
#include "textio/fixed_field/fixed_point.h"

namespace obr {
namespace {

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Thousandths, TheStoreGivesBackEveryValueAsSet) {
  auto store = std::make_unique<RecordStore>();
  const double special[] = {0.0,
                            -0.0,
                            0.001,
                            -0.001,
                            0.1,
                            1.0 / 3.0,
                            1.2345,
                            999.999,
                            -99.999,
                            1999999.999,
                            -1999999.999,
                            2e6,
                            -2e6,
                            2147483.647,
                            1e300,
                            5e-324,
                            std::nextafter(0.5, 1.0),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  std::mt19937_64 rng(5);
  int kept_as_thousandths = 0;
  for (int n = 0; n < 2000000; ++n) {
    double v;
    if (n < static_cast<int>(std::size(special))) {
      v = special[n];
    } else if (n % 3 == 0) {
      v = static_cast<double>(static_cast<int64_t>(rng() % 4000001) - 2000000) / 1e3;
    } else if (n % 3 == 1) {
      // one ulp beside a number of thousandths
      const double t = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1e3;
      v = std::nextafter(t, rng() % 2 ? 1e9 : -1e9);
    } else {
      const uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
      if (std::isnan(v)) continue;
    }
    const int r = 1 + n % MAX_RECORDS;
    const int j = 1 + n % MAX_SAMPLES;
    const int k = n % 5;
    store->set_sample(r, j, k, v);
    ASSERT_EQ(bits_of(store->sample(r, j, k)), bits_of(v)) << v;
    int32_t thousandths;
    kept_as_thousandths += store->exact_thousandths(r, j, k, thousandths);
  }
  EXPECT_GT(kept_as_thousandths, 600000);  // the whole numbers of thousandths, nearly a third
}

// Every number of thousandths of the range kept, and beyond the field on either side.
TEST(Thousandths, FieldFromThousandthsIsTheGeneralWritersField) {
  for (int32_t t = -2000000; t <= 2000000; ++t) {
    const uint64_t word = fixed_point::blank_and_f7_3_of_thousandths(t);
    char fast[8];
    std::memcpy(fast, &word, sizeof fast);
    char general[8] = {' '};
    format_real_field(general + 1, 7, 3, t / 1e3);
    ASSERT_EQ(std::string(fast, 8), std::string(general, 8)) << t;
  }
}

// A blank and F7.3 by exact decimal arithmetic, independent of the program's writers: the
// decimal text of the value with three decimals, its sign dropped when it rounds to zero,
// right-justified in seven characters, or seven asterisks when it does not fit.
std::string independent_f7_3(std::string text) {
  if (text == "-0.000") text = "0.000";
  if (text.size() > 7) text = "*******";
  return " " + std::string(7 - text.size(), ' ') + text;
}

// The text of `thousandths` / 1000 in integer arithmetic.
std::string thousandths_text(int64_t thousandths) {
  const int64_t magnitude = thousandths < 0 ? -thousandths : thousandths;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%03lld", thousandths < 0 ? "-" : "",
                static_cast<long long>(magnitude / 1000), static_cast<long long>(magnitude % 1000));
  return text;
}

// The text of a double rounded to three decimals: the C library prints the exact binary value
// correctly rounded, ties to even.
std::string rounded_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string word_text(uint64_t word) {
  char bytes[8];
  std::memcpy(bytes, &word, sizeof bytes);
  return std::string(bytes, sizeof bytes);
}

// The paths of the writer of many fields, each tested on its own; the AVX2 one is skipped where
// the processor does not have it.
struct WordsPath {
  const char* name;
  bool (*write)(const int32_t*, size_t, int32_t, uint64_t*);
  bool needs_avx2;
};
class ManyFields : public testing::TestWithParam<WordsPath> {
 protected:
  void SetUp() override {
    if (GetParam().needs_avx2 && !f7_3_words_detail::avx2_usable()) {
      GTEST_SKIP() << "this processor has no AVX2";
    }
  }
};
INSTANTIATE_TEST_SUITE_P(
    Paths, ManyFields,
    testing::Values(WordsPath{"OneByOne", f7_3_words_detail::one_by_one, false},
                    WordsPath{"Baseline", f7_3_words_detail::baseline, false},
                    WordsPath{"Avx2", f7_3_words_detail::avx2, true},
                    WordsPath{"Chosen", f7_3_words, false}),
    [](const testing::TestParamInfo<WordsPath>& info) { return std::string(info.param.name); });

// Every number of thousandths that fits the field, by every path, in runs of every length from
// 1 to 20 (so in every lane, and in every overlap of a last group with the one before), against
// the exact decimal text.
TEST_P(ManyFields, AtOnceAreTheExactDecimals) {
  constexpr int32_t LOWEST = -99999, HIGHEST = 999999;
  std::vector<int32_t> values;
  std::vector<std::string> expected;
  for (int32_t t = LOWEST; t <= HIGHEST; ++t) {
    values.push_back(t);
    expected.push_back(independent_f7_3(thousandths_text(t)));
  }
  const WordsPath& path = GetParam();
  std::vector<uint64_t> words(values.size());
  size_t length = 1;
  for (size_t start = 0; start < values.size(); start += length, length = length % 20 + 1) {
    const size_t count = std::min(length, values.size() - start);
    ASSERT_TRUE(
        path.write(values.data() + start, count, RecordStore::last_mark(), words.data() + start))
        << values[start];
  }
  for (size_t k = 0; k < values.size(); ++k)
    ASSERT_EQ(word_text(words[k]), expected[k]) << values[k];
}

// A value that does not fit its field or is no number of thousandths (a mark at or below the
// bound) makes every path refuse the run, wherever it stands; random runs of values that fit
// and values that do not are refused exactly when one does not, and give the exact decimals
// otherwise.
TEST_P(ManyFields, AtOnceRefuseWhatDoesNotFit) {
  const int32_t below_all = RecordStore::last_mark();
  std::mt19937 random(21);
  std::uniform_int_distribution<int32_t> fitting(-99999, 999999);
  std::vector<int32_t> refused = {below_all, below_all - 1, INT32_MIN, INT32_MAX};
  for (int32_t t = -1100000; t < -99999; t += 7) refused.push_back(t);
  for (int32_t t = 1000000; t <= 1100000; t += 3) refused.push_back(t);
  refused.push_back(-100000);
  refused.push_back(1000000);
  const WordsPath& path = GetParam();
  uint64_t words[40];
  for (size_t n = 0; n < refused.size(); ++n) {
    int32_t run[24];
    const size_t count = 1 + n % 24;
    for (size_t k = 0; k < count; ++k) run[k] = fitting(random);
    run[n / 24 % count] = refused[n];
    ASSERT_FALSE(path.write(run, count, below_all, words)) << refused[n];
  }
  const int32_t edges[] = {below_all, below_all + 1, below_all - 1, INT32_MIN, INT32_MAX,
                           -100000,   -99999,        999999,        1000000,   0};
  std::uniform_int_distribution<int32_t> any(-1100000, 1100000);
  std::uniform_int_distribution<int> pick(0, 40);
  std::uniform_int_distribution<size_t> length(0, 40);
  for (int round = 0; round < 300000; ++round) {
    int32_t run[40];
    const size_t count = length(random);
    bool all_fit = true;
    for (size_t k = 0; k < count; ++k) {
      const int choice = pick(random);
      run[k] = choice < 10 ? edges[choice] : choice < 12 ? any(random) : fitting(random);
      all_fit &= run[k] >= -99999 && run[k] <= 999999;
    }
    ASSERT_EQ(path.write(run, count, below_all, words), all_fit);
    for (size_t k = 0; all_fit && k < count; ++k) {
      ASSERT_EQ(word_text(words[k]), independent_f7_3(thousandths_text(run[k]))) << run[k];
    }
  }
}

TEST(Thousandths, FieldFromThousandthsIsTheExactDecimal) {
  for (int32_t t = -2000000; t <= 2000000; ++t) {
    ASSERT_EQ(word_text(fixed_point::blank_and_f7_3_of_thousandths(t)),
              independent_f7_3(thousandths_text(t)))
        << t;
  }
}

// The writer of a double, on values near and at the ties of the third decimal, against the
// exact decimal rounding of the value itself.
TEST(Thousandths, FieldOfADoubleIsTheExactDecimalRounding) {
  std::mt19937_64 rng(11);
  int written_fast = 0;
  for (int n = 0; n < 3000000; ++n) {
    double v;
    const int64_t t = static_cast<int64_t>(rng() % 1200001) - 150000;  // beyond both ends
    if (n % 4 == 0) {
      v = static_cast<double>(t) / 1e3;
    } else if (n % 4 == 1) {
      v = (static_cast<double>(t) + 0.5) / 1e3;  // near a tie, on either side of it
    } else if (n % 4 == 2) {
      v = std::nextafter(static_cast<double>(t) / 1e3, rng() % 2 ? 1e9 : -1e9);
    } else {
      v = static_cast<double>(static_cast<int64_t>(rng() % 32001) - 2000) / 16.0;  // exact ties
    }
    const std::string expected = independent_f7_3(rounded_text(v));
    uint64_t word;
    if (fixed_point::blank_and_f7_3_of(v, word)) {
      ++written_fast;
      ASSERT_EQ(word_text(word), expected) << v;
    }
    char field[8] = {' '};
    format_real_field(field + 1, 7, 3, v);
    ASSERT_EQ(std::string(field, 8), expected) << v;
  }
  EXPECT_EQ(written_fast, 3000000);  // every value of this range goes the fast way
}

}  // namespace
}  // namespace obr
