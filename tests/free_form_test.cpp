// The free-form reader over real files: separators, nulls, repeats, the slash, logical and
// quoted values, how lines are consumed, and how the end of the file and bad values end a read.
#include "textio/free_form/free_form.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/channel_file.h"
#include "textio/free_form/byte_classes.h"
#include "textio/free_form/number_conversion.h"

namespace obr {
namespace {

constexpr int32_t UNSET = -77;

// A file opened on channel 1 of its own table, read by the free-form reader.
class FreeFormFile : public testing::ChannelFile {
 public:
  using ChannelFile::ChannelFile;

  // Reads `count` integers, unset ones left at UNSET.
  std::vector<int32_t> integers(size_t count, AtEndOfFile at_end = AtEndOfFile::fail_run,
                                ReadResult* result = nullptr) {
    std::vector<int32_t> values(count, UNSET);
    std::vector<FreeFormTarget> targets;
    for (int32_t& v : values) targets.push_back(FreeFormTarget::of(v));
    ReadResult r = read_free_form(channel(), targets, at_end);
    if (result != nullptr) *result = r;
    return values;
  }
  double real() {
    double value = -77.0;
    const FreeFormTarget target[] = {FreeFormTarget::of(value)};
    read_free_form(channel(), target, AtEndOfFile::fail_run);
    return value;
  }
};

using V = std::vector<int32_t>;

TEST(FreeForm, SeparatorsNullsRepeatsAndTheSlash) {
  struct Case {
    const char* content;
    size_t count;
    V expected;
  } cases[] = {
      {"1 2 3\n", 3, {1, 2, 3}},
      {"1,2,3\n", 3, {1, 2, 3}},
      {"1 , 2 , 3\n", 3, {1, 2, 3}},
      {"1 2\n3\n", 3, {1, 2, 3}},
      {"1\t2\t\t3\n", 3, {1, 2, 3}},
      {"1,,3\n", 3, {1, UNSET, 3}},
      {"1, ,3\n", 3, {1, UNSET, 3}},
      {"1,\n,3\n", 3, {1, UNSET, 3}},
      {",5\n", 2, {UNSET, 5}},
      {"1\n,2\n", 2, {1, 2}},
      {",,\n", 2, {UNSET, UNSET}},
      {"3*7 9\n", 4, {7, 7, 7, 9}},
      {"3*7\n9\n", 4, {7, 7, 7, 9}},
      {"2*,9\n", 3, {UNSET, UNSET, 9}},
      {"2*\n9\n", 3, {UNSET, UNSET, 9}},
      {"5*7\n", 3, {7, 7, 7}},
      {"2*T\n", 2, {-1, -1}},
      {"1 2 / 4\n", 4, {1, 2, UNSET, UNSET}},
      {"1 2/\n", 4, {1, 2, UNSET, UNSET}},
      {"2*/ 5\n", 3, {UNSET, UNSET, UNSET}},
      {"5 and some words\n", 1, {5}},
      {"\n  \n\t\n1 2\n\n3 4 5\n6 7 8\n", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"T F\n", 2, {-1, 0}},
      {"true .false. .T t\n", 4, {-1, 0, -1, -1}},
      {"3.7 -3.7 2E1\n", 3, {3, -3, 20}},
      {"1 2 3 '4'\n", 3, {1, 2, 3}},
      {"1 2\r\n3\r\n", 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    FreeFormFile file(c.content);
    EXPECT_EQ(file.integers(c.count), c.expected) << c.content;
  }
}

TEST(FreeForm, EveryReadStartsOnAFreshLine) {
  FreeFormFile file("1 2 3\n4 5 6\n7\n\n8\n");
  EXPECT_EQ(file.integers(1), V{1});
  EXPECT_EQ(file.integers(2), (V{4, 5}));
  EXPECT_EQ(file.integers(0), V{});  // consumes the line holding 7
  EXPECT_EQ(file.integers(0), V{});  // consumes the empty line
  EXPECT_EQ(file.integers(1), V{8});
}

TEST(FreeForm, ReadsRealsInEveryForm) {
  FreeFormFile file("12.345\n+12.345\n12.345E0\n.12345E2\n5\n1.5+2\n1E-400\nT\nf\n");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(file.real(), 12.345);
  EXPECT_EQ(file.real(), 5.0);
  EXPECT_EQ(file.real(), 150.0);
  EXPECT_EQ(file.real(), 0.0);
  EXPECT_EQ(file.real(), -1.0);
  EXPECT_EQ(file.real(), 0.0);
}

TEST(FreeForm, EndOfFileWithEndBranchKeepsTheValuesRead) {
  FreeFormFile file("1 2\n3 4 5\n");
  ReadResult result = ReadResult::ok;
  EXPECT_EQ(file.integers(8, AtEndOfFile::return_end, &result),
            (V{1, 2, 3, 4, 5, UNSET, UNSET, UNSET}));
  EXPECT_EQ(result, ReadResult::end_of_file);
  EXPECT_EQ(file.integers(0, AtEndOfFile::return_end, &result), V{});
  EXPECT_EQ(result, ReadResult::end_of_file);
}

TEST(FreeForm, LastLineWithoutLineFeedAndTheEndOfFileByte) {
  FreeFormFile file("1\n2");
  EXPECT_EQ(file.integers(1), V{1});
  EXPECT_EQ(file.integers(1), V{2});
  FreeFormFile stopped("1\n\x1a\n2\n");
  ReadResult result = ReadResult::ok;
  EXPECT_EQ(stopped.integers(1), V{1});
  EXPECT_EQ(stopped.integers(1, AtEndOfFile::return_end, &result), V{UNSET});
  EXPECT_EQ(result, ReadResult::end_of_file);
}

// Reads `count` integers or a real from the file; must end the process.
void read_and_fail(FreeFormFile& file, size_t count, bool real) {
  if (real) {
    file.real();
  } else {
    file.integers(count);
  }
  std::exit(0);
}

// The file is made here, in the test's own process, and the child that fails is a fork of it:
// the child ends through the failure path, where no destructor runs, so a working directory
// made inside it would be left behind.
TEST(FreeFormDeathTest, BadValuesAndTheEndOfTheFileEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* content;
    size_t count;
    bool real;
    int status;
  } cases[] = {
      {"1 2 3 4 5\n", 8, false, 24}, {"", 1, false, 24},
      {"5abc\n", 1, false, 59},      {"1.2.3\n", 1, true, 59},
      {"12.3x\n", 1, true, 59},      {"'12'\n", 1, false, 64},
      {"\"12\"\n", 1, true, 64},     {"2147483648\n", 1, false, 64},
      {"1E400\n", 1, true, 64},      {"1-2\n", 1, false, 64},
      {"1.5+3-2\n", 1, true, 64},    {"0*5\n", 1, false, 59},
      {"3*x\n", 2, false, 59},
  };
  for (const Case& c : cases) {
    FreeFormFile file(c.content);
    EXPECT_EXIT(read_and_fail(file, c.count, c.real), ::testing::ExitedWithCode(c.status),
                "kestro: severe \\(" + std::to_string(c.status) + "\\)")
        << c.content;
  }
}

// Lines as instruments write them, and some that are not: every value read must be the value
// that the general conversion gives for its token, whichever way the reader took.
TEST(FreeForm, ReadsRandomLinesAsTheGeneralConversionDoes) {
  std::mt19937_64 rng(31);
  const char* shapes[] = {"%.3f", "%.0f", "%.1f", "%.6f", "%.4e", "%+.2f", "%.12f"};
  std::string content;
  std::vector<std::vector<std::string>> tokens;
  for (int line = 0; line < 20000; ++line) {
    std::vector<std::string> values;
    for (int v = 0; v < 5; ++v) {
      char text[64];
      const double x = static_cast<double>(static_cast<int64_t>(rng() % 400000001) - 200000000) /
                       static_cast<double>(1 + rng() % 100000);
      std::snprintf(text, sizeof text, shapes[rng() % 7], x);
      values.push_back(text);
      content += std::string(1 + rng() % 3, rng() % 5 ? ' ' : '\t') + text;
    }
    content += rng() % 2 ? "\r\n" : "\n";
    tokens.push_back(values);
  }
  FreeFormFile file(content);
  for (const std::vector<std::string>& values : tokens) {
    double read[5];
    const FreeFormTarget targets[] = {FreeFormTarget::of(read[0]), FreeFormTarget::of(read[1]),
                                      FreeFormTarget::of(read[2]), FreeFormTarget::of(read[3]),
                                      FreeFormTarget::of(read[4])};
    ASSERT_EQ(read_free_form(file.channel(), targets, AtEndOfFile::fail_run), ReadResult::ok);
    for (int v = 0; v < 5; ++v) {
      double expected = 0.0;
      ASSERT_EQ(convert_real(values[v], expected), Conversion::ok) << values[v];
      ASSERT_EQ(std::memcmp(&read[v], &expected, sizeof expected), 0) << values[v];
    }
  }
}

TEST(ByteClasses, VectorAndByteByByteClassesAgree) {
  std::mt19937_64 rng(37);
  const char alphabet[] = " \t0123456789.+-eE,/*x\r";
  for (int n = 0; n < 100000; ++n) {
    std::string line;
    for (size_t k = rng() % 80; k > 0; --k) line += alphabet[rng() % (sizeof alphabet - 1)];
    const std::string padded = testing::with_line_slack(line);
    const std::string_view view(padded.data(), line.size());
    const ByteClasses fast = classify_bytes(view);
    const ByteClasses plain = classify_bytes_one_by_one(view);
    ASSERT_EQ(fast.blank, plain.blank) << line;
    ASSERT_EQ(fast.space, plain.space) << line;
    ASSERT_EQ(fast.digit, plain.digit) << line;
    ASSERT_EQ(fast.point, plain.point) << line;
    ASSERT_EQ(fast.minus, plain.minus) << line;
    ASSERT_EQ(fast.plus, plain.plus) << line;
  }
}

// The values a line carries, counted as a read takes them, and what a read reports of its
// first line: the plain one-step read and the general read count alike.
TEST(FreeFormLineValues, CountedAsTheReadTakesThem) {
  const struct {
    const char* line;
    int32_t count;
    bool last_is_zero;
  } cases[] = {
      {"1 2 3", 3, false},
      {"1,2,3", 3, false},
      {"1 , 2 , 3", 3, false},
      {"1,,3", 3, false},
      {",5", 2, false},
      {"1,2,3,", 3, false},
      {"3*7 1", 4, false},
      {"2*", 2, false},
      {"2*,9", 3, false},
      {"1 2 / 4", 2, false},
      {"/", 0, false},
      {"", 0, false},
      {"  \t ", 0, false},
      {"8,25 90.0 45.0", 4, false},
      {"5 words of text", 4, false},
      {"1 2 3 4 5 0", 6, true},
      {"1 2 3 4 5 0.0", 6, false},
      {"1 2 3 4 5 2*0", 7, false},
      {"  1.500   2.000 0", 3, true},
      {"T F 'x'", 3, false},
  };
  for (const auto& c : cases) {
    const LineValues found = count_line_values(c.line);
    EXPECT_EQ(found.count, c.count) << c.line;
    EXPECT_EQ(found.last_is_zero, c.last_is_zero) << c.line;
  }
  // Through a read of eight integers: its first line's number and values, however the read
  // goes on. Line 1 is plain and exact, line 2 has one value too many (read in one step),
  // line 3 has a comma (the general read) and draws its last value from line 4.
  testing::ChannelFile file("1 2 3 4 5 6 7 8\n1 2 3 4 5 6 7 8 9\n1,2 3 4 5 6 7\n8\n");
  int32_t v[8];
  const FreeFormTarget targets[] = {FreeFormTarget::of(v[0]), FreeFormTarget::of(v[1]),
                                    FreeFormTarget::of(v[2]), FreeFormTarget::of(v[3]),
                                    FreeFormTarget::of(v[4]), FreeFormTarget::of(v[5]),
                                    FreeFormTarget::of(v[6]), FreeFormTarget::of(v[7])};
  const std::pair<int64_t, int32_t> expected[] = {{1, 8}, {2, 9}, {3, 7}};
  for (const auto& [number, count] : expected) {
    LineValues first;
    ASSERT_EQ(read_free_form(file.channel(), targets, AtEndOfFile::fail_run, &first),
              ReadResult::ok);
    EXPECT_EQ(first.number, number);
    EXPECT_EQ(first.count, count) << "line " << number;
  }
  EXPECT_EQ(v[7], 8);
}

}  // namespace
}  // namespace obr
