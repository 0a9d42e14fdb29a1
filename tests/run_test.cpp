// The whole run: build/obr in a fresh working directory, its corrected file compared byte for
// byte, for the walk's kind sequences, the record-count rules and the composed file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

using Sample = std::array<double, 5>;

std::vector<ShipLine> resting_ship(size_t count) {
  return std::vector<ShipLine>(count);
}

// Runs the program and expects a normal end that printed nothing.
std::string run_ok(const WorkDir& dir) {
  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, "");
  return dir.read(OUTPUT_FILE);
}

// The records of the worked example; a ship at rest with heading 0 and an azimuth cancelled
// by the offset makes the corrected components the first sample values of two records.
std::vector<RawRecord> worked_example_records(int k1, int k2, int k3, const Sample& a1,
                                              const Sample& a2, const Sample& b1, const Sample& b2,
                                              const Sample& c1, const Sample& c2) {
  std::vector<RawRecord> records(3);  // three records before the triple, of no triple
  for (int k = 0; k < 3; ++k) records[k].id = 11 + k;
  records.push_back({k1, 20, 215, 101, {a1, a2}});
  records.push_back({k2, 20, 305, 102, {b1, b2}});
  records.push_back({k3, 20, 35, 103, {c1, c2}});
  return records;
}

TEST(Run, WorkedExamplesOfBothModes) {
  struct Case {
    const char* mode;
    std::array<int, 3> kinds;
    std::array<Sample, 6> samples;  // two for each record of the triple
    double angle_offset;
    std::string expected;
  } cases[] = {
      {"l",
       {2, 0, 1},
       {{{12.5, 3.25, 100.0, 7.0, 45.125},
         {-15.75, 2.5, 99.5, 6.0, 44.0},
         {-4.125, 3.5, 98.25, 7.0, 45.0},
         {6.0, 2.75, 97.0, 6.5, 43.5},
         {10.25, 3.0, 96.5, 7.5, 46.0},
         {-2.375, 2.25, 95.75, 6.0, 42.5}}},
       -35.0,
       " 2 20 215  3 150  4 12 30\r\n"
       "101 2004  17  25   2  50  8 1230\r\n"
       "  12.500   3.250 100.000   7.000  45.125 0\r\n"
       " -15.750   2.500  99.500   6.000  44.000 0\r\n"
       " 0 20  90  3 150  4 12 30\r\n"
       "102 2004  17  25   2  50  8 1230\r\n"
       "  -4.125   3.500  98.250   7.000  45.000 0\r\n"
       "   6.000   2.750  97.000   6.500  43.500 0\r\n"
       " 1 20   0  3 150  4 12 30\r\n"
       "103 2004  17  25   2  50  8 1230\r\n"
       "  10.250   3.000  96.500   7.500  46.000 0\r\n"
       "  -2.375   2.250  95.750   6.000  42.500 0\r\n"},
      {"h",
       {4, 3, 5},
       {{{10.25, 3.25, 100.0, 7.0, 45.125},
         {-2.375, 2.5, 99.5, 6.0, 44.0},
         {-4.125, 3.5, 98.25, 7.0, 45.0},
         {6.0, 2.75, 97.0, 6.5, 43.5},
         {13.25, 3.0, 96.5, 7.5, 46.0},
         {-16.0, 2.25, 95.75, 6.0, 42.5}}},
       -215.0,
       " 4 20   0  3 150  4 12 30\r\n"
       "101 2004  17  25   2  50  8 1230\r\n"
       "  10.250   3.250 100.000   7.000  45.125 0\r\n"
       "  -2.375   2.500  99.500   6.000  44.000 0\r\n"
       " 3 20  90  3 150  4 12 30\r\n"
       "102 2004  17  25   2  50  8 1230\r\n"
       "  -4.125   3.500  98.250   7.000  45.000 0\r\n"
       "   6.000   2.750  97.000   6.500  43.500 0\r\n"
       " 5 20  35  3 150  4 12 30\r\n"
       "103 2004  17  25   2  50  8 1230\r\n"
       "  13.250   3.000  96.500   7.500  46.000 0\r\n"
       " -16.000   2.250  95.750   6.000  42.500 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    WorkDir dir;
    const std::array<Sample, 6>& s = c.samples;
    write_data_set(dir,
                   worked_example_records(c.kinds[0], c.kinds[1], c.kinds[2], s[0], s[1], s[2],
                                          s[3], s[4], s[5]),
                   resting_ship(6), c.angle_offset);
    EXPECT_EQ(run_ok(dir), HEADER_LINE + c.expected);
  }
}

TEST(Run, WorkedExampleOfTheCorrection) {
  WorkDir dir;
  std::vector<RawRecord> records = {{2, 0, 0, 1, {{0.5, 0, 0, 0, 0}, {0.0, 0, 0, 0, 0}}},
                                    {0, 20, 0, 2, {{1.0, 0, 0, 0, 0}, {2.0, 0, 0, 0, 0}}},
                                    {1, 0, 35, 3, {{3.0, 0, 0, 0, 0}, {-1.25, 0, 0, 0, 0}}}};
  write_data_set(dir, records, std::vector<ShipLine>(3, {2.0, 0.0, 90.0}), 10.0);
  std::vector<std::string> lines = crlf_lines(run_ok(dir));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7].substr(0, 8), "   0.878");   // east(1) = 0.87821
  EXPECT_EQ(lines[8].substr(0, 8), "  -1.349");   // east(2) = -1.34906
  EXPECT_EQ(lines[11].substr(0, 8), "   1.585");  // north(1) = 1.58522
  EXPECT_EQ(lines[12].substr(0, 8), "  -2.298");  // north(2) = -2.29810
}

// Records with the given kinds, one sample each, ids 1, 2, ...
std::vector<RawRecord> records_of_kinds(const std::vector<int>& kinds) {
  std::vector<RawRecord> records;
  for (size_t k = 0; k < kinds.size(); ++k) {
    // Ids are written in three columns, so they count modulo 1000.
    records.push_back({kinds[k], 20, 45, static_cast<int>((k + 1) % 1000), {{1.5, 2, 3, 4, 5}}});
  }
  return records;
}

TEST(Run, WritesEveryTripleOfTheWalk) {
  struct Case {
    std::vector<int> kinds;
    std::vector<int> missing_course;  // records whose ship course is missing
    std::vector<OutputRecord> expected;
  } cases[] = {
      {{2, 0}, {}, {}},
      {{7, 2, 0, 1, 9}, {}, {{2, " 45", 1}, {3, " 90", 1}, {4, "  0", 1}}},
      {{2, 7, 7, 2, 0, 7}, {}, {{4, " 45", 1}, {5, " 90", 1}, {6, "  0", 1}}},
      {{4, 7, 5}, {}, {{1, "  0", 1}, {2, " 90", 1}, {3, " 45", 1}}},
      {{4, 7, 7, 4, 3, 5}, {}, {{4, "  0", 1}, {5, " 90", 1}, {6, " 45", 1}}},
      {{4, 4, 3, 5}, {}, {}},
      {{2, 0, 2, 0, 1},
       {},
       {{1, " 45", 1}, {2, " 90", 1}, {3, "  0", 1}, {3, " 45", 1}, {4, " 90", 1}, {5, "  0", 1}}},
      {{2, 0, 2, 0, 1}, {3}, {}},
      {{2, 0, 2, 0, 1}, {2}, {{3, " 45", 1}, {4, " 90", 1}, {5, "  0", 1}}},
      {{2, 0, 1, 0, 1, 3, 5}, {}, {{1, " 45", 1}, {2, " 90", 1}, {3, "  0", 1}}},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    std::vector<ShipLine> ship(c.kinds.size(), {1.0, 10.0, 20.0});
    for (int r : c.missing_course) ship[r - 1].course = -99.0;
    write_data_set(dir, records_of_kinds(c.kinds), ship);
    EXPECT_EQ(output_records(run_ok(dir)), c.expected) << ::testing::PrintToString(c.kinds);
  }
}

TEST(Run, RecordCountRules) {
  const std::vector<Sample> two = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  const std::string triple =
      "2 20 45 3 150 4 12 30\n1 2004 17 25 2 50 8 1230\n1 2 3 4 5\n"
      "6 7 8 9 10\n0 20 45 3 150 4 12 30\n2 2004 17 25 2 50 8 1230\n"
      "1 2 3 4 5\n6 7 8 9 10\n1 20 45 3 150 4 12 30\n"
      "3 2004 17 25 2 50 8 1230\n1 2 3 4 5\n6 7 8 9 10\n";
  struct Case {
    const char* what;
    std::string raw;
    size_t ship_lines;  // exactly the records loaded: one more would not be read either
    size_t output_lines;
  } cases[] = {
      {"header only", "test data set\n", 0, 1},
      {"one triple", "test data set\n" + triple, 3, 13},
      {"last sample line missing", "test data set\n" + triple.substr(0, triple.size() - 11), 2, 1},
      {"inside a header line", "test data set\n" + triple + "2 20 45\n", 3, 13},
      {"blank lines after", "test data set\n" + triple + "\n\n   \n", 3, 13},
      {"zero and negative counts",
       "test data set\n2 1 1 1 1 1 1 1\n1 0 0 0 0 0 0 0\n0 1 1 1 1 1 1 1\n2 0 0 0 -3 0 0 0\n"
       "1 1 1 1 1 1 1 1\n3 0 0 0 0 0 0 0\n",
       3, 7},
      {"end-of-file byte before further records", "test data set\n" + triple + "\x1a\n" + triple, 3,
       13},
      {"lines ended by CR LF",
       "test data set\r\n" +
           [&] {
             std::string crlf;
             for (char c : triple) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
           }(),
       3, 13},
      {"values spread over lines",
       "test data set\n2 20\n45 3 150 4 12 30 99 98\n" + triple.substr(triple.find('\n') + 1), 3,
       13},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    write_data_set(dir, {}, resting_ship(c.ship_lines));
    dir.write("abcde007.raw", c.raw);
    EXPECT_EQ(crlf_lines(run_ok(dir)).size(), c.output_lines) << c.what;
  }
}

// Sample lines are read in more than one way: plain lines are converted apart from the reads,
// any other line at once. Whatever the mix, the values must be the same.
TEST(Run, SampleLinesOfEveryShapeGiveTheSameOutput) {
  std::vector<RawRecord> records;
  for (int r = 0; r < 12; ++r) {
    RawRecord record{r % 3, 20, 45 * r, 200 + r, {}};
    for (int j = 0; j < 9; ++j) {
      const double v = (r * 9 + j) * 1.125 - 40.0;
      record.samples.push_back({v, -v, v / 8, 100 - v, 0.5 + j});
    }
    records.push_back(record);
  }
  WorkDir plain;
  write_data_set(plain, records, resting_ship(records.size()));
  const std::string expected = run_ok(plain);

  // Every third sample line reshaped: a long remark after the values, commas, the values spread
  // over two lines, a tab; CR LF line ends here and there, and the last line without one.
  std::string mixed;
  int line = 0;
  const std::string raw = plain.read("abcde007.raw");
  for (size_t start = 0; start < raw.size();) {
    const size_t end = raw.find('\n', start);
    std::string text = raw.substr(start, end - start);
    start = end + 1;
    const bool sample = std::count(text.begin(), text.end(), '.') > 0;
    if (sample && ++line % 3 == 0) {
      switch (line / 3 % 4) {
        case 0:
          text += "   " + std::string(300, 'x');
          break;
        case 1:
          std::replace(text.begin(), text.end(), ' ', ',');
          break;
        case 2:
          text[text.find(' ')] = '\n';
          break;
        default:
          text[text.find(' ')] = '\t';
          break;
      }
    }
    mixed += text + (start >= raw.size() ? "" : line % 2 ? "\r\n" : "\n");
  }
  WorkDir reshaped;
  write_data_set(reshaped, records, resting_ship(records.size()));
  reshaped.write("abcde007.raw", mixed);
  EXPECT_TRUE(run_ok(reshaped) == expected);
}

TEST(Run, LoadsAtMost5000Records) {
  // Records 4998 to 5000 form a triple; 5001 to 5003 would form one too, but are not loaded,
  // and the ship track file with its 5000 lines is then read to its end and no further.
  std::vector<int> kinds(5003, 7);
  for (int start : {4998, 5001}) {
    kinds[start - 1] = 2, kinds[start] = 0, kinds[start + 1] = 1;
  }
  WorkDir dir;
  write_data_set(dir, records_of_kinds(kinds), resting_ship(5000));
  EXPECT_EQ(output_records(run_ok(dir)),
            (std::vector<OutputRecord>{{998, " 45", 1}, {999, " 90", 1}, {0, "  0", 1}}));
}

TEST(Run, HeaderLineIsCutOrPaddedTo55Characters) {
  WorkDir dir;
  write_data_set(dir, {}, {});
  const std::string long_header(80, 'h');
  dir.write("abcde007.raw", long_header + "\r\n");
  EXPECT_EQ(run_ok(dir), std::string(55, 'h') + "\r\n");
  dir.write("abcde007.raw", "0123456789");
  EXPECT_EQ(run_ok(dir), "0123456789" + std::string(45, ' ') + "\r\n");
}

TEST(Run, ComposesTheFileNamesFromTheControlFile) {
  struct Case {
    std::string names_line;
    int file_number;
    std::string raw_name, ship_name, output_name;
  } cases[] = {
      {"ab", 7, "ab   007.raw", "shipcr007.dat", "corrected/ab   007.raw"},
      {" bc de", 0, "bcde000.raw", "shipcr000.dat", "corrected/ bcde000.raw"},
      {"abcXde", 999, "abcde999.raw", "shipcr999.dat", "corrected/abcde999.raw"},
      {"abc de", 1000, "abcde***.raw", "shipcr***.dat", "corrected/abcde***.raw"},
      {"abc de", -1, "abcde***.raw", "shipcr***.dat", "corrected/abcde***.raw"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    dir.make_directory("corrected");
    dir.write("obr.inp", control_file_text(c.names_line, c.file_number, 0.0, 0));
    dir.write(c.raw_name, raw_file_text("named", records_of_kinds({2, 0, 1})));
    dir.write(c.ship_name, ship_file_text(resting_ship(3)));
    RunResult result = run_program(dir.path());
    EXPECT_EQ(result.exit_status, 0) << c.names_line << ": " << result.standard_error;
    EXPECT_EQ(crlf_lines(dir.read(c.output_name)).size(), 10u) << c.output_name;
  }
}

TEST(Run, ControlFileValuesSpreadOverLinesAndIgnoredParts) {
  WorkDir dir;
  write_data_set(dir, records_of_kinds({2, 0, 1}), resting_ship(3));
  const std::string expected = run_ok(dir);
  dir.write("obr.inp", "abc#de and more\n\n7 34\n1 2 3 4 5 6 7 8\n0.0 9 9\n9 0\n99 99 not read\n");
  EXPECT_EQ(run_ok(dir), expected);
}

// A triple of mode h with the tilt 30 only on record 1; the bias record 3 then shows in
// record 1's north values only when the tilt is taken from record 1 (offset -1).
std::vector<RawRecord> tilt_on_record_1_only() {
  std::vector<RawRecord> records = records_of_kinds({4, 3, 5});
  records[0].tilt = 30;
  records[1].tilt = 0;
  records[2].tilt = 0;
  records[2].samples = {{2.0, 0, 0, 0, 0}};
  records[0].samples = {{0.0, 0, 0, 0, 0}};
  records[1].samples = {{0.0, 0, 0, 0, 0}};
  records[0].azimuth = 0;
  return records;
}

TEST(Run, ModeOffsetComesFromTheFourthControlInteger) {
  const std::vector<RawRecord> records = tilt_on_record_1_only();
  std::vector<ShipLine> ship(3, {0.0, 90.0, 0.0});
  WorkDir dir;
  write_data_set(dir, records, ship, 0.0, -1);
  EXPECT_EQ(crlf_lines(run_ok(dir))[3].substr(0, 8), "   2.000");
  write_data_set(dir, records, ship, 0.0, 0);
  EXPECT_EQ(crlf_lines(run_ok(dir))[3].substr(0, 8), "   0.000");
}

// Values after long runs of blanks on control lines that the general reader takes (a comma,
// an exponent or a repeat on the line): the fourth integer, -1, takes the tilt from record 1,
// as in the test above, and shows in the first corrected value only when read whole.
TEST(Run, ControlValuesAfterManyBlanksOnGeneralLines) {
  WorkDir dir;
  write_data_set(dir, tilt_on_record_1_only(), std::vector<ShipLine>(3, {0.0, 90.0, 0.0}));
  const std::string blanks(40, ' ');
  const std::string lines[] = {
      "0.0," + blanks.substr(0, 11) + "1 2 3 -1 5 6", "0.0 1 2 3," + blanks.substr(0, 9) + "-1 5 6",
      "0E0 1 2 3" + blanks.substr(0, 16) + "-1 5 6",  "0.0 3*1" + blanks.substr(0, 17) + "-1 5 6",
      "0.0 1 2 3" + blanks.substr(0, 10) + "-1 2*5",  blanks + "0.0,1,2,3,-1,5,6",
  };
  for (const std::string& line : lines) {
    dir.write("obr.inp", "abc de\n7\nparameters\n" + line + "\n");
    EXPECT_EQ(crlf_lines(run_ok(dir))[3].substr(0, 8), "   2.000") << line;
  }
}

// Header values written with a period, on lines of plain values, go into their integers cut
// toward zero: the file below gives the output of the same values written as integers.
TEST(Run, PeriodValuesOfPlainLinesTruncateIntoIntegers) {
  std::vector<RawRecord> records = records_of_kinds({2, 0, 1});
  records[1].tilt = -3;
  WorkDir dir;
  write_data_set(dir, records, resting_ship(3), 10.0);
  const std::string expected = run_ok(dir);
  std::string text = raw_file_text(HEADER_TEXT, records);
  const std::pair<std::string, std::string> rewritten[] = {
      {"2 20 45 3 150 4 12 30\n", "2.0 20.9 45.999 3.5 150 4 12 30\n"},
      {"0 -3 45 3 150 4 12 30\n", "0 -3.7 45 3 150 4 12 30.0\n"},
      {"2 2004 17 25 1 50 8 1230\n", "2 2004 17 25 1.9 50 8 1230\n"},
  };
  for (const auto& [from, to] : rewritten) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  dir.write("abcde007.raw", text);
  EXPECT_EQ(run_ok(dir), expected);
}

TEST(Run, CorrectedArraysAreNotClearedBetweenTriples) {
  // Triple 1 has three samples; triple 2 has one in its first record and three in the
  // others, whose lines 2 and 3 then carry what triple 1 left in the arrays.
  std::vector<RawRecord> records = records_of_kinds({2, 0, 1, 2, 0, 1});
  const std::vector<Sample> three = {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
  for (int k = 0; k < 6; ++k) records[k].samples = three;
  records[3].samples = {{9, 0, 0, 0, 0}};
  records[4].samples = {{8, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {6, 0, 0, 0, 0}};
  records[5].samples = {{5, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {3.5, 0, 0, 0, 0}};
  records[1].tilt = 0;
  records[4].tilt = 0;
  WorkDir dir;
  write_data_set(dir, records, resting_ship(6), -45.0);
  std::vector<std::string> lines = crlf_lines(run_ok(dir));
  ASSERT_EQ(lines.size(), 1u + 15 + 13);
  // Triple 2's east record (record 5): sample 1 its own correction, 2 and 3 from triple 1.
  EXPECT_EQ(lines[21].substr(0, 8), "   8.000");
  EXPECT_EQ(lines[22].substr(0, 8), "   2.000");
  EXPECT_EQ(lines[23].substr(0, 8), "   3.000");
  EXPECT_EQ(lines[27].substr(0, 8), "   2.000");  // north record 6, sample 2: from triple 1
}

TEST(Run, TooWideValuesAndZeroSampleRecords) {
  std::vector<RawRecord> records = records_of_kinds({2, 0, 1});
  records[0].kind = 2;
  records[0].samples = {{-100.0, 999.9995, 100.0, -99.999, 0.0004}};
  records[1].samples = {};
  records[2].sample_count = -2;
  records[2].samples = {};
  WorkDir dir;
  write_data_set(dir, records, resting_ship(3));
  EXPECT_EQ(run_ok(dir), HEADER_LINE +
                             " 2 20  45  3 150  4 12 30\r\n"
                             "  1 2004  17  25   1  50  8 1230\r\n"
                             " ******* ******* 100.000 -99.999   0.000 0\r\n"
                             " 0 20  90  3 150  4 12 30\r\n"
                             "  2 2004  17  25   0  50  8 1230\r\n"
                             " 1 20   0  3 150  4 12 30\r\n"
                             "  3 2004  17  25  -2  50  8 1230\r\n");
}

TEST(Run, ReplacesAnOlderLongerOutputFile) {
  WorkDir dir;
  write_data_set(dir, records_of_kinds({2, 0, 1}), resting_ship(3));
  dir.write(OUTPUT_FILE, std::string(100000, 'x'));
  EXPECT_EQ(crlf_lines(run_ok(dir)).size(), 10u);
}

TEST(Run, InputFilesAreLeftUnchanged) {
  WorkDir dir;
  write_data_set(dir, records_of_kinds({2, 0, 1, 4, 3, 5}), resting_ship(6));
  const std::string raw = dir.read("abcde007.raw");
  const std::string ship = dir.read("shipcr007.dat");
  const std::string control = dir.read("obr.inp");
  run_ok(dir);
  EXPECT_EQ(dir.read("abcde007.raw"), raw);
  EXPECT_EQ(dir.read("shipcr007.dat"), ship);
  EXPECT_EQ(dir.read("obr.inp"), control);
}

TEST(Run, NoRecordsLeavesTheShipFileUnread) {
  WorkDir dir;
  write_data_set(dir, {}, {});
  ::unlink(dir.file("shipcr007.dat").c_str());
  EXPECT_EQ(run_ok(dir), HEADER_LINE);
  EXPECT_TRUE(dir.exists("shipcr007.dat"));  // created empty by its open
}

}  // namespace
}  // namespace obr::testing
