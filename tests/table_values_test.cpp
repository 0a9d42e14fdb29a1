// The values of the tables: a real written for a table reads back, by strtod, as the very same
// double, over every whole number of thousandths of the files' range and over doubles of every
// kind; and a line that a layout writes reads back field by field as the values strtod takes
// from its own characters, a field of asterisks as overflowed, while a line that no layout
// writes is refused.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/file_layouts.h"
#include "tables/fixed_field_reader.h"
#include "tables/tsv_output.h"
#include "textio/fixed_field/fixed_line.h"

namespace obr::testing {
namespace {

bool reads_back(double value) {
  std::string text;
  append_exact_real(text, value);
  const double back = std::strtod(text.c_str(), nullptr);
  return std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value);
}

TEST(TableReals, EveryThousandthsOfTheSampleRangeReadsBack) {
  for (int64_t t = -2'000'000; t <= 2'000'000; ++t) {
    ASSERT_TRUE(reads_back(static_cast<double>(t) / 1e3)) << t;
  }
}

TEST(TableReals, DoublesOfEveryKindReadBack) {
  std::mt19937_64 random(20);
  for (int k = 0; k < 100'000; ++k) {
    const double value = std::bit_cast<double>(random());
    if (std::isnan(value)) continue;
    ASSERT_TRUE(reads_back(value)) << value;
    const double thousandths =
        std::nearbyint(static_cast<double>(random() % 4'000'000'000) - 2e9) / 1e3;
    ASSERT_TRUE(reads_back(thousandths)) << thousandths;
  }
  for (double value : {0.0, -0.0, 1e-310, -1e308, 2e9, -2e9, 1999999.9995, 0.1, 1e21}) {
    EXPECT_TRUE(reads_back(value)) << value;
  }
  std::string text;
  append_exact_real(text, std::nan(""));
  EXPECT_EQ(text, "NaN");
  text.clear();
  append_exact_real(text, -0.0);
  EXPECT_EQ(text, "-0");
}

// The fields of a written line by the characters the layout wrote, as strtod reads them.
std::vector<ReadField> expected_fields(const std::string& line,
                                       const std::vector<std::pair<int, int>>& columns) {
  std::vector<ReadField> fields;
  for (const auto& [start, width] : columns) {
    const std::string text = line.substr(static_cast<size_t>(start), static_cast<size_t>(width));
    if (text.find_first_not_of('*') == std::string::npos) {
      fields.push_back({0.0, true});
    } else {
      fields.push_back({std::strtod(text.c_str(), nullptr), false});
    }
  }
  return fields;
}

TEST(WrittenLines, SampleLinesReadBackAsWritten) {
  const std::vector<std::pair<int, int>> columns = {{1, 7}, {9, 7}, {17, 7}, {25, 7}, {33, 7}};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> values(-1200.0, 1200.0);
  int overflowed = 0;
  for (int k = 0; k < 200'000; ++k) {
    const std::array<FieldValue, 5> in = {values(random), values(random), values(random),
                                          values(random), values(random)};
    char out[64];
    const std::string line(out, build_fixed_line(out, SAMPLE_LAYOUT, in));
    std::array<ReadField, 5> read;
    ASSERT_TRUE(read_layout_line(SAMPLE_LAYOUT, line, read)) << line;
    const std::vector<ReadField> expected = expected_fields(line, columns);
    for (size_t f = 0; f < 5; ++f) {
      ASSERT_EQ(read[f].overflowed, expected[f].overflowed) << line;
      if (!read[f].overflowed) {
        ASSERT_EQ(read[f].value, expected[f].value) << line;
      }
      overflowed += read[f].overflowed;
    }
  }
  EXPECT_GT(overflowed, 0);
}

TEST(WrittenLines, HeaderLinesReadBackAsWrittenWithTheirFixedAzimuths) {
  const std::vector<std::pair<int, int>> columns = {{0, 2},  {3, 2},  {6, 3},  {10, 2},
                                                    {13, 3}, {17, 2}, {20, 2}, {23, 2}};
  std::mt19937 random(9);
  std::uniform_int_distribution<int32_t> values(-1500, 1500);
  for (int k = 0; k < 100'000; ++k) {
    std::array<FieldValue, 8> in = {values(random), values(random), values(random), values(random),
                                    values(random), values(random), values(random), values(random)};
    char out[64];
    std::string line(out, build_fixed_line(out, HEADER1_LAYOUT, in));
    if (k % 3 == 1) {
      const std::array<FieldValue, 7> east = {in[0], in[1], in[3], in[4], in[5], in[6], in[7]};
      line.assign(out, build_fixed_line(out, HEADER1_AZ90_LAYOUT, east));
    }
    std::array<ReadField, 8> read;
    ASSERT_TRUE(read_layout_line(HEADER1_LAYOUT, line, read)) << line;
    const std::vector<ReadField> expected = expected_fields(line, columns);
    for (size_t f = 0; f < 8; ++f) {
      ASSERT_EQ(read[f].overflowed, expected[f].overflowed) << line;
      if (!read[f].overflowed) {
        ASSERT_EQ(read[f].value, expected[f].value) << line;
      }
    }
    if (k % 3 == 1) {
      ASSERT_EQ(read[2].value, 90.0) << line;
    }
  }
}

TEST(WrittenLines, LinesNoLayoutWritesAreRefused) {
  const char* samples[] = {
      "  12.500   3.250 100.000   7.000  45.125",     // no fixed 0: a raw sample line
      "  12.500   3.250 100.000   7.000  45.125 1",   // another digit than the fixed 0
      "  12.500   3.250 100.000   7.000  45.125 0 ",  // one column too many
      "  12.5 0   3.250 100.000   7.000  45.125 0",   // a blank inside a field
      "  12.500  3.2500 100.000   7.000  45.125 0",   // four decimals in an F7.3 field
      "  12.500-103.250 100.000   7.000  45.125 0",   // no blank between two fields
      "  ** ***   3.250 100.000   7.000  45.125 0",   // asterisks that do not fill the field
      "  12.500   3.250 100.000   7.000      12 0",   // a real without its period
      "  12.500   3.250 100.000   7.000  4x.125 0",   // a character no number holds
      "                                         0"};  // empty fields
  for (const char* line : samples) {
    std::array<ReadField, 5> read;
    EXPECT_FALSE(read_layout_line(SAMPLE_LAYOUT, line, read)) << line;
  }
  std::array<ReadField, 8> read;
  EXPECT_FALSE(read_layout_line(HEADER1_LAYOUT, " 2 20 215  3 150  4 12 3.", read));
  EXPECT_FALSE(read_layout_line(HEADER1_LAYOUT, " 2 20 215  3 150  4 12 1e", read));
  EXPECT_TRUE(read_layout_line(HEADER1_LAYOUT, " 2 20 215  3 150  4 12 -1", read));
  EXPECT_EQ(read[7].value, -1.0);
}

}  // namespace
}  // namespace obr::testing
