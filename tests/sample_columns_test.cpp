// The sample line in columns, recognised and converted at fixed positions, against the general
// reading of the same bytes and against strtod: every value of the columns' range in every
// field, the line ends, a table of near misses, and lines mutated at random. Whatever the
// columns reader accepts, the general reader must read to the same values, bit for bit; the
// conversion in vector instructions and the one a word at a time must agree, and so must the
// reading of many lines at once, on every path, and the lines read one by one.
#include "textio/free_form/sample_columns.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "textio/channels/line_input.h"
#include "textio/free_form/free_form.h"

namespace obr {
namespace {

using Values = std::array<double, 5>;

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The unread bytes of an input: the text, then the slack that a line buffer has after it.
struct Unread {
  explicit Unread(const std::string& text) : bytes(text + std::string(LINE_SLACK, '\0')) {}
  std::string_view view() const { return {bytes.data(), bytes.size() - LINE_SLACK}; }
  std::string bytes;
};

// The values that the columns reader gives, as the store gives them back.
bool columns_values(const char* line, Values& values) {
  int32_t thousandths[5];
  if (!sample_columns_thousandths(line, thousandths)) return false;
  for (size_t k = 0; k < 5; ++k) values[k] = thousandths[k] / 1e3;
  return true;
}

// The general reading of the line's first `length` bytes (its line end left off).
bool general_values(const std::string& text, size_t length, Values& values) {
  const Unread unread(text.substr(0, length));
  return read_plain_reals(unread.view(), values);
}

std::string field(int32_t thousandths) {
  char text[16];
  std::snprintf(text, sizeof text, "%8.3f", thousandths / 1e3);
  return text;
}

// Every value from -99.999 to 999.999, in each of the five fields, among random neighbours.
TEST(SampleColumns, EveryValueInEveryFieldReadsAsStrtodAndTheGeneralReader) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(-99999, 999999);
  std::vector<std::pair<int32_t, std::string>> neighbours;
  for (int k = 0; k < 1024; ++k) {
    const int32_t t = any(rng);
    neighbours.emplace_back(t, field(t));
  }
  for (int32_t t = -99999; t <= 999999; ++t) {
    const std::string text = field(t);
    const uint64_t expected = bits_of(std::strtod(text.c_str(), nullptr));
    for (unsigned place = 0; place < 5; ++place) {
      std::string line;
      int32_t around[5];
      for (unsigned k = 0; k < 5; ++k) {
        const auto& [value, neighbour] = neighbours[rng() % neighbours.size()];
        around[k] = k == place ? t : value;
        line += k == place ? text : neighbour;
      }
      const Unread unread(line + "\r\n");
      ASSERT_EQ(sample_columns_length(unread.view()), 42u) << line;
      int32_t thousandths[5];
      ASSERT_TRUE(sample_columns_thousandths(unread.bytes.data(), thousandths)) << line;
      int32_t by_words[5];
      ASSERT_TRUE(sample_columns_detail::sample_columns_thousandths_by_words(unread.bytes.data(),
                                                                             by_words));
      for (unsigned k = 0; k < 5; ++k) {
        ASSERT_EQ(thousandths[k], around[k]) << line;
        ASSERT_EQ(by_words[k], around[k]) << line;
      }
      ASSERT_EQ(bits_of(thousandths[place] / 1e3), expected) << text;
      if (t % 89 == 0) {  // the general reader is slower; a sample of the lines is plenty
        Values general{};
        ASSERT_TRUE(general_values(line, line.size(), general)) << line;
        ASSERT_EQ(bits_of(general[place]), expected) << line;
      }
    }
  }
}

TEST(SampleColumns, LineEndsAndNearMisses) {
  const std::string values = "  -1.500  12.000 -99.999 999.999   0.001";
  struct Case {
    std::string text;
    size_t length;  // 0: refused
  };
  const Case cases[] = {
      {values + "\r\n", 42},
      {values + "\n", 41},
      {values + " 0\r\n", 44},
      {values + " 0\n", 43},
      {values + " 0\r\nnext", 44},
      {values, 0},              // no line end yet: the rest of the line may follow
      {values + "\r", 0},       // a CR without its line feed
      {values + " 1\r\n", 0},   // only the program's own " 0" may follow the values
      {values + " 0 \r\n", 0},  // nor anything after it
      {values + "\t\r\n", 0},   // a tab after the values
      {values + "1\r\n", 0},    // a sixth column run into the fifth
      {" 1 2.500" + values.substr(8) + "\r\n", 0},   // a blank inside a value
      {" 1-2.500" + values.substr(8) + "\r\n", 0},   // a minus inside a value
      {" - 2.500" + values.substr(8) + "\r\n", 0},   // a minus apart from its digits
      {" --2.500" + values.substr(8) + "\r\n", 0},   // two minus signs
      {"  +1.500" + values.substr(8) + "\r\n", 0},   // a plus sign (the general reader's)
      {"   1.5000" + values.substr(8) + "\r\n", 0},  // out of its columns
      {"  1.5000" + values.substr(8) + "\r\n", 0},   // four decimals
      {"   -.500" + values.substr(8) + "\r\n", 0},   // no digit before the period
      {"   1,500" + values.substr(8) + "\r\n", 0},   // a comma
      {"\t  1.500" + values.substr(8) + "\r\n", 0},  // a tab for the blank
      {"   1.50 " + values.substr(8) + "\r\n", 0},   // a blank for a decimal
  };
  for (const Case& c : cases) {
    const Unread unread(c.text);
    EXPECT_EQ(sample_columns_length(unread.view()), c.length) << '"' << c.text << '"';
    EXPECT_EQ(sample_columns_detail::sample_columns_length_by_classes(unread.view()), c.length);
  }
  // Leading zeros are digits; a negative zero is left to the general reader.
  Values v{};
  const Unread zeros(" -00.500 000.000  -0.000   1.000   2.000\r\n");
  ASSERT_EQ(sample_columns_length(zeros.view()), 42u);
  EXPECT_FALSE(columns_values(zeros.bytes.data(), v));
  const Unread leading(" -00.500 000.000   0.000 010.250   2.000\r\n");
  ASSERT_TRUE(columns_values(leading.bytes.data(), v));
  EXPECT_EQ(v, (Values{-0.5, 0.0, 0.0, 10.25, 2.0}));
}

// Valid lines with one to three bytes replaced: the recognition in vector instructions and the
// one by byte classes must agree, and whatever is still accepted must be one whole line and read
// as the general reader reads it.
TEST(SampleColumns, MutatedLinesAcceptedOnlyWhenTheGeneralReaderAgrees) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int32_t> any(-99999, 999999);
  const char alphabet[] = "0123456789 -+.\t,/:\r\nEeD*'x";
  int accepted = 0;
  for (int n = 0; n < 1000000; ++n) {
    std::string line;
    for (int k = 0; k < 5; ++k) line += field(any(rng));
    line += rng() % 2 ? " 0\r\n" : "\r\n";
    for (int m = 1 + static_cast<int>(rng() % 3); m > 0; --m) {
      line[rng() % line.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    }
    const Unread unread(line);
    const size_t length = sample_columns_length(unread.view());
    ASSERT_EQ(length, sample_columns_detail::sample_columns_length_by_classes(unread.view()))
        << line;
    if (length == 0) continue;
    ++accepted;
    // One whole line: its only line feed is its last byte.
    ASSERT_EQ(line.find('\n'), length - 1) << line;
    Values columns{};
    Values general{};
    ASSERT_TRUE(general_values(line, SAMPLE_COLUMNS_LENGTH, general)) << line;
    int32_t vector[5];
    int32_t by_words[5];
    const bool in_thousandths = sample_columns_thousandths(unread.bytes.data(), vector);
    ASSERT_EQ(
        sample_columns_detail::sample_columns_thousandths_by_words(unread.bytes.data(), by_words),
        in_thousandths);
    for (size_t k = 0; k < 5; ++k) ASSERT_EQ(vector[k], by_words[k]) << line;
    if (columns_values(unread.bytes.data(), columns)) {
      for (size_t k = 0; k < 5; ++k) ASSERT_EQ(bits_of(columns[k]), bits_of(general[k])) << line;
    } else {
      bool negative_zero = false;  // the one line the columns reader leaves to the general one
      for (double g : general) negative_zero |= g == 0.0 && std::signbit(g);
      ASSERT_TRUE(negative_zero) << line;
    }
  }
  EXPECT_GT(accepted, 100000);  // the mutations leave many lines valid
}

// The paths of the reading of many lines at once, each tested on its own; the AVX2 one is
// skipped where the processor does not have it.
struct LinesPath {
  const char* name;
  size_t (*read)(std::string_view, size_t, int32_t*, size_t&);
  bool needs_avx2;
};
class ManyLines : public testing::TestWithParam<LinesPath> {
 protected:
  void SetUp() override {
    if (GetParam().needs_avx2 && !sample_columns_detail::avx2_usable()) {
      GTEST_SKIP() << "this processor has no AVX2";
    }
  }
};
INSTANTIATE_TEST_SUITE_P(
    Paths, ManyLines,
    testing::Values(LinesPath{"Baseline", sample_columns_detail::sample_columns_lines_baseline,
                              false},
                    LinesPath{"Avx2", sample_columns_detail::sample_columns_lines_avx2, true},
                    LinesPath{"Chosen", sample_columns_lines, false}),
    [](const testing::TestParamInfo<LinesPath>& info) { return std::string(info.param.name); });

// Runs of lines in columns with every line end, now and then a line mutated as above, a
// negative zero or the end of the bytes, and a limit on the lines: every path takes the lines
// that the recognition by classes and the conversion a word at a time take one by one, stops
// where they stop, and gives their values.
TEST_P(ManyLines, AtOnceAreTheLinesOneByOne) {
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<int32_t> any(-99999, 999999);
  const char alphabet[] = "0123456789 -+.\t,/:\r\nEeD*'x";
  const char* const ends[] = {"\r\n", "\n", " 0\r\n", " 0\n"};
  const LinesPath& path = GetParam();
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    const size_t lines = rng() % 12;
    for (size_t k = 0; k < lines; ++k) {
      std::string line;
      for (int f = 0; f < 5; ++f)
        line += rng() % 50 == 0 ? std::string("  -0.000") : field(any(rng));
      line += ends[rng() % 4];
      if (rng() % 8 == 0) line[rng() % line.size()] = alphabet[rng() % (sizeof alphabet - 1)];
      text += line;
    }
    if (rng() % 4 == 0 && !text.empty()) text.resize(rng() % text.size());
    const Unread unread(text);
    const size_t most = rng() % 14;
    // One by one.
    std::vector<int32_t> expected;
    size_t at = 0;
    size_t taken = 0;
    for (; taken < most; ++taken) {
      const size_t length =
          sample_columns_detail::sample_columns_length_by_classes(unread.view().substr(at));
      int32_t values[5];
      if (length == 0 || !sample_columns_detail::sample_columns_thousandths_by_words(
                             unread.bytes.data() + at, values)) {
        break;
      }
      expected.insert(expected.end(), values, values + 5);
      at += length;
    }
    std::vector<int32_t> thousandths(5 * most + 5);
    size_t bytes = 12345;
    ASSERT_EQ(path.read(unread.view(), most, thousandths.data(), bytes), taken) << text;
    ASSERT_EQ(bytes, at) << text;
    thousandths.resize(5 * taken);
    ASSERT_EQ(thousandths, expected) << text;
  }
}

}  // namespace
}  // namespace obr
