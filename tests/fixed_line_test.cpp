// Layouts as written in their notation, the lines built from them, and text fields read.
#include "textio/fixed_field/fixed_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/file_layouts.h"
#include "support/channel_file.h"
#include "textio/fixed_field/layout_writer.h"

namespace obr {
namespace {

// The line starts as question marks and is cut to the length the builder returns, so a column the
// builder skipped within that length shows up as '?' in the comparison.
std::string build(const Layout& layout, std::span<const FieldValue> values) {
  std::string line(layout.line_length, '?');
  line.resize(build_fixed_line(line.data(), layout, values));
  return line;
}

TEST(Layout, TranslatesRepeatsAndLiterals) {
  // These checks run at compile time, so a layout whose counts change stops the build. The AZ90
  // and AZ0 headers take one value fewer than HEADER1 at the same 25 columns, because their third
  // number is literal text.
  static_assert(SAMPLE_LAYOUT.item_count == 12);
  static_assert(SAMPLE_LAYOUT.data_items == 5);
  static_assert(SAMPLE_LAYOUT.line_length == 42);
  static_assert(HEADER1_LAYOUT.data_items == 8 && HEADER1_LAYOUT.line_length == 25);
  static_assert(HEADER1_AZ90_LAYOUT.data_items == 7 && HEADER1_AZ90_LAYOUT.line_length == 25);
  static_assert(HEADER1_AZ0_LAYOUT.data_items == 7 && HEADER1_AZ0_LAYOUT.line_length == 25);
  static_assert(HEADER2_LAYOUT.data_items == 8 && HEADER2_LAYOUT.line_length == 32);
  static_assert(FILE_HEADER_LAYOUT.line_length == 55);
  // Repeats are expanded into single items: each round of the group gives I1 and two dashes, so
  // two rounds make six items and the bar the seventh. Each is one column wide, and only the two
  // I1 take a value.
  constexpr Layout nested = make_layout("(2(I1,2('-')),'|')");
  static_assert(nested.item_count == 7 && nested.data_items == 2 && nested.line_length == 7);
  const FieldValue values[] = {1, 2};
  EXPECT_EQ(build(nested, values), "1--2--|");
}

TEST(FixedLine, BuildsTheRecordLines) {
  const FieldValue header1[] = {2, 45, 100, 3, 120, 1, 2, 3};
  EXPECT_EQ(build(HEADER1_LAYOUT, header1), " 2 45 100  3 120  1  2  3");
  const FieldValue header2[] = {1, 20, 3, 4, 5, 110, 7, 8};
  EXPECT_EQ(build(HEADER2_LAYOUT, header2), "  1   20   3   4   5 110  7    8");
  // Five values of eight columns each make 40; the closing " 0" comes from the layout and brings
  // the line to 42.
  const FieldValue sample[] = {12.5, 3.25, 100.0, 7.0, 45.125};
  EXPECT_EQ(build(SAMPLE_LAYOUT, sample), "  12.500   3.250 100.000   7.000  45.125 0");
  // The same seven values go through both layouts, so the lines may differ only in the literal 90
  // or 0.
  const FieldValue az[] = {0, 20, 3, 150, 4, 12, 30};
  EXPECT_EQ(build(HEADER1_AZ90_LAYOUT, az), " 0 20  90  3 150  4 12 30");
  EXPECT_EQ(build(HEADER1_AZ0_LAYOUT, az), " 0 20   0  3 150  4 12 30");
}

TEST(FixedLine, TooWideValuesBecomeAsterisksAndTheLineGoesOn) {
  // 100 needs three columns where the field has two, so only that field turns into asterisks; 215
  // fits its own.
  const FieldValue header1[] = {100, 20, 215, 3, 150, 4, 12, 30};
  EXPECT_EQ(build(HEADER1_LAYOUT, header1), "** 20 215  3 150  4 12 30");
  // -100.000 takes eight characters and the field seven, after a blank that stays.
  const FieldValue sample[] = {-100.0, 3.25, 100.0, 7.0, 45.125};
  EXPECT_EQ(build(SAMPLE_LAYOUT, sample), " *******   3.250 100.000   7.000  45.125 0");
}

TEST(FixedLine, ItemsAfterTheLastValueRunUpToTheNextDataItem) {
  // With 7 as the only value, the literal and the blank after it are still written, but the line
  // stops at the second I2, so "cd" never appears.
  constexpr Layout layout = make_layout("(I2,'ab',1X,I2,'cd')");
  const FieldValue one[] = {7};
  EXPECT_EQ(build(layout, one), " 7ab ");
}

TEST(FixedText, FillsTheTextAndPadsIt) {
  std::array<char, 3> text;
  // -1 is refused although it is short: the three zero-filled digits leave no column for the sign.
  for (auto [number, expected] :
       {std::pair{7, "007"}, {0, "000"}, {999, "999"}, {1000, "***"}, {-1, "***"}}) {
    const FieldValue value[] = {number};
    format_fixed_text(FILE_NUMBER_LAYOUT, value, text);
    EXPECT_EQ(std::string(text.data(), 3), expected);
  }
  // A target wider than the layout's three columns is filled up with blanks on the right.
  std::array<char, 6> padded;
  const FieldValue value[] = {42};
  format_fixed_text(FILE_NUMBER_LAYOUT, value, padded);
  EXPECT_EQ(std::string(padded.data(), 6), "042   ");
}

using Names = std::pair<std::string, std::string>;

Names read_names(const std::string& content) {
  testing::ChannelFile file(content);
  Channel& channel = file.channel();
  std::array<char, 3> first;
  std::array<char, 2> second;
  // The targets stand in the order of the layout's text fields. The arrays hold no terminator,
  // hence the explicit lengths below.
  const std::span<char> targets[] = {first, second};
  read_fixed_line(channel, CONTROL_NAMES_LAYOUT, targets);
  channel.close();
  return {std::string(first.data(), 3), std::string(second.data(), 2)};
}

TEST(ReadFixedLine, TakesColumnsAndPadsShortLines) {
  // Fields go by column alone: the fourth character is skipped whatever it is, commas and tabs are
  // ordinary text, and columns past the end of a short line read as blanks.
  EXPECT_EQ(read_names("abc de\n"), Names("abc", "de"));
  EXPECT_EQ(read_names("abcXde and more\n"), Names("abc", "de"));
  EXPECT_EQ(read_names("ab\n"), Names("ab ", "  "));
  EXPECT_EQ(read_names("a,\tb,c\r\n"), Names("a,\t", ",c"));
}

TEST(ReadFixedLine, FieldWiderOrNarrowerThanItsTarget) {
  testing::ChannelFile file("abcdef\n");
  Channel& channel = file.channel();
  std::array<char, 2> narrow;
  std::array<char, 6> wide;
  constexpr Layout layout = make_layout("(A4,A2)");
  const std::span<char> targets[] = {narrow, wide};
  read_fixed_line(channel, layout, targets);
  EXPECT_EQ(std::string(narrow.data(), 2), "cd");  // the rightmost characters of the field
  EXPECT_EQ(std::string(wide.data(), 6), "ef    ");
}

// The compile-time writer of the output lines must write what the general writer writes.
template <const Layout& L>
void expect_same_lines(std::mt19937_64& rng) {
  for (int n = 0; n < 20000; ++n) {
    std::vector<FieldValue> values;
    // Literal items add nothing, so the list ends up with one value for each data item, as the
    // fixed-size span below requires.
    for (size_t k = 0; k < L.item_count; ++k) {
      const ItemKind kind = L.items[k].kind;
      if (kind == ItemKind::integer) {
        // Besides random numbers, the list has values on both sides of a two-column field's limit:
        // 99 and -9 fit, 100 and -10 test the next width.
        const int32_t choices[] = {static_cast<int32_t>(rng() % 2000) - 1000,
                                   static_cast<int32_t>(rng()),
                                   0,
                                   -1,
                                   99,
                                   100,
                                   -9,
                                   -10};
        values.push_back(FieldValue(choices[rng() % 8]));
      } else if (kind == ItemKind::real) {
        // Random bits taken as a double also reach infinities, NaNs and subnormal numbers.
        uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // The first choice runs from -110 to 109.9999 in steps of 0.0001, so rounding to three
        // decimals matters. 999.9995 and -99.9995 lie where rounding can add a digit and overflow
        // seven columns.
        const double choices[] = {
            static_cast<double>(static_cast<int64_t>(rng() % 2200000) - 1100000) / 1e4,
            any,
            999.9995,
            -99.9995,
            0.0005,
            -0.0,
            1e300,
            NAN};
        values.push_back(FieldValue(choices[rng() % 8]));
      } else if (kind == ItemKind::text) {
        // The start is below the text's size, so the piece has at least one character. It views a
        // literal, which outlives the list.
        const std::string_view text = "a header line that is longer than fifty-five characters";
        values.push_back(FieldValue(text.substr(rng() % text.size())));
      }
    }
    char fast[L.line_length + 8];
    char general[L.line_length + 8];
    // A failed assertion leaves only this function; the caller goes on with the next layout.
    ASSERT_EQ(build_layout_line<L>(
                  fast, std::span<const FieldValue, L.data_items>(values.data(), L.data_items)),
              L.line_length);
    ASSERT_EQ(build_fixed_line(general, L, values), L.line_length);
    ASSERT_EQ(std::string(fast, L.line_length), std::string(general, L.line_length)) << L.notation;
  }
}

TEST(LayoutWriter, WritesWhatTheGeneralWriterWrites) {
  // One generator with a fixed seed serves all the calls, so each run repeats the same values, and
  // reordering the calls changes what each layout gets.
  std::mt19937_64 rng(29);
  expect_same_lines<SAMPLE_LAYOUT>(rng);
  expect_same_lines<HEADER1_LAYOUT>(rng);
  expect_same_lines<HEADER1_AZ90_LAYOUT>(rng);
  expect_same_lines<HEADER1_AZ0_LAYOUT>(rng);
  expect_same_lines<HEADER2_LAYOUT>(rng);
  expect_same_lines<FILE_HEADER_LAYOUT>(rng);
  expect_same_lines<FILE_NUMBER_LAYOUT>(rng);
}

}  // namespace
}  // namespace obr
