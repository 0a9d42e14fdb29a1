// The report's lines: the columns of a data set, counts left empty where the run did not get
// to them, names that cannot break the table, the rows of the events table, and the azimuth
// offset as the shortest plain decimal, held against a reference built from printf's digits.
#include "report/report_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "output/corrected_file.h"
#include "report/run_report.h"
#include "store/record_store.h"

namespace obr::testing {
namespace {

TEST(ReportTable, ShortestRealIsAPlainDecimalThatReadsBackAsTheSameDouble) {
  const std::pair<double, const char*> cases[] = {{10.0, "10"},
                                                  {12.5, "12.5"},
                                                  {0.1, "0.1"},
                                                  {-370.25, "-370.25"},
                                                  {359.999, "359.999"},
                                                  {1e-7, "0.0000001"},
                                                  {0.0, "0"},
                                                  {100.0, "100"},
                                                  {1.0 / 3.0, "0.3333333333333333"},
                                                  {-0.5, "-0.5"},
                                                  {1e15, "1000000000000000"},
                                                  {123456.789, "123456.789"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_real(value), text) << text;
}

// The reference: the fewest significant digits that printf's %e gives and strtod reads back,
// then written out without the exponent by moving the period.
std::string shortest_plain_reference(double value) {
  char text[64];
  for (int digits = 0; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::string mantissa;
  bool negative = false;
  const char* p = text;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') mantissa += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  // The digits are d0.d1d2... times ten to the exponent.
  const int point = 1 + exponent;  // digits before the period
  std::string plain;
  if (point <= 0) {
    plain = "0." + std::string(static_cast<size_t>(-point), '0') + mantissa;
  } else if (static_cast<size_t>(point) >= mantissa.size()) {
    plain = mantissa + std::string(static_cast<size_t>(point) - mantissa.size(), '0');
  } else {
    plain = mantissa.substr(0, static_cast<size_t>(point)) + "." +
            mantissa.substr(static_cast<size_t>(point));
  }
  if (plain == "0") return negative ? "-0" : "0";
  return (negative ? "-" : "") + plain;
}

TEST(ReportTable, ShortestRealEqualsTheReferenceOnRandomDoubles) {
  std::mt19937_64 random(19);
  std::uniform_int_distribution<int> exponent(-40, 15);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  int compared = 0;
  for (int k = 0; k < 200000; ++k) {
    double value;
    switch (k % 3) {
      case 0:  // any magnitude the offset may have
        value = mantissa(random) * std::pow(10.0, exponent(random));
        break;
      case 1:  // a few decimals, as written in control files
        value = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000.0;
        break;
      default: {  // random bits below 2^53 in magnitude
        uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || std::fabs(value) >= 9007199254740992.0) continue;
      }
    }
    if (k % 2 == 1) value = -value;
    const std::string text = shortest_real(value);
    ASSERT_EQ(text, shortest_plain_reference(value)) << value;
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value);
    ++compared;
  }
  EXPECT_GT(compared, 150000);
}

const char COUNTS_HEADER[] =
    "directory\traw_file\trecords\ttriples_l\ttriples_h\twritten\tdropped\toutside\t"
    "overflowed\tirregular_lines\tazimuth_offset\trecord_offset\tstatus\tmessage\n";

TEST(ReportTable, UnknownCountsAreEmpty) {
  EXPECT_EQ(report_header(ReportForm::counts), COUNTS_HEADER);
  EXPECT_EQ(report_line("gone", nullptr, 29, "file not found, unit 1, file /x/gone"),
            "gone\t\t\t\t\t\t\t\t\t\t\t\t29\tfile not found, unit 1, file /x/gone\n");
  auto report = std::make_unique<RunReport>();
  report->note_control("stnab042.raw", -35.0, 2);
  EXPECT_EQ(report_line("d", report.get(), 24, "m"),
            "d\tstnab042.raw\t\t\t\t\t\t\t\t\t-35\t2\t24\tm\n");
  report->note_records(9);
  report->irregular_line({InputFile::ship_track_file, 2, 2, 8, 7});
  EXPECT_EQ(report_line("d", report.get(), 24, "m"),
            "d\tstnab042.raw\t9\t\t\t\t\t\t\t\t-35\t2\t24\tm\n");
  report->note_ship_loaded();
  EXPECT_EQ(report_line("d", report.get(), 38, "m"),
            "d\tstnab042.raw\t9\t\t\t\t\t\t\t1\t-35\t2\t38\tm\n");
}

TEST(ReportTable, WalkCountsOverflowedFieldsAndNamesThatCannotBreakTheTable) {
  auto report = std::make_unique<RunReport>();
  report->note_control("ab   007.raw", 0.5, 0);
  report->note_records(12);
  report->note_ship_loaded();
  WalkTally tally;
  tally.found(1, ModeLetter::l);
  tally.found(3, ModeLetter::l);  // overlaps the triple before in record 3
  tally.drop();
  tally.found(8, ModeLetter::h);
  report->note_walk(tally);
  const auto store = std::make_unique<RecordStore>();
  const CorrectedValues corrected{};
  report->fields_overflowed(*store, 1, ModeLetter::l, corrected, 2, 2);
  report->fields_overflowed(*store, 8, ModeLetter::h, corrected, 40, 3);
  // Before the output is closed, what was written is not known.
  EXPECT_EQ(report_line("d", report.get(), 38, ""),
            "d\tab   007.raw\t12\t2\t1\t\t1\t4\t\t0\t0.5\t0\t38\t\n");
  report->note_output_closed();
  EXPECT_EQ(report_line("x\ty\n\"z\"", report.get(), 0, ""),
            "x?y??z?\tab   007.raw\t12\t2\t1\t2\t1\t4\t5\t0\t0.5\t0\t0\t\n");
}

TEST(ReportTable, EventRows) {
  EXPECT_EQ(report_header(ReportForm::long_form), "directory\tevent\tfile\tline\trecord\tdetail\n");
  EXPECT_EQ(event_row("d", "dropped", "ab   007.raw", 14, 3,
                      missing_values_text(3, (1u << 0) | (1u << 5) | (1u << 7))),
            "d\tdropped\tab   007.raw\t14\t3\tship_speed(3) ship_heading(5) ship_course(4)\n");
  EXPECT_EQ(event_row("d\t", "irregular", "shipcr007.dat", 2, 2, "8 values, 7 expected"),
            "d?\tirregular\tshipcr007.dat\t2\t2\t8 values, 7 expected\n");
}

}  // namespace
}  // namespace obr::testing
