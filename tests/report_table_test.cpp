// The report's lines: the columns of a data set, counts left empty where the run did not get
// to them, names that cannot break the table, and the long form's lines of dropped triples.
#include "report/report_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "report/run_report.h"

namespace obr::testing {
namespace {

TEST(ReportTable, ShortestRealReadsBackAsTheSameDouble) {
  EXPECT_EQ(shortest_real(12.5), "12.5");
  EXPECT_EQ(shortest_real(0.1), "0.1");
  EXPECT_EQ(shortest_real(-370.25), "-370.25");
  EXPECT_EQ(shortest_real(359.999), "359.999");
  EXPECT_EQ(shortest_real(1e-7), "1e-07");
  EXPECT_EQ(shortest_real(0.0), "0");
  EXPECT_EQ(shortest_real(1.0 / 3.0), "0.3333333333333333");
}

TEST(ReportTable, UnknownCountsAreEmpty) {
  EXPECT_EQ(report_lines(ReportForm::counts, "gone", nullptr, 29), "gone\t\t\t\t\t\t\t\t\t\t29\n");
  auto report = std::make_unique<RunReport>();
  report->note_control("stnab042.raw", -35.0, 2);
  EXPECT_EQ(report_lines(ReportForm::counts, "d", report.get(), 24),
            "d\tstnab042.raw\t\t\t\t\t\t\t-35\t2\t24\n");
  report->note_records(9);
  EXPECT_EQ(report_lines(ReportForm::counts, "d", report.get(), 38),
            "d\tstnab042.raw\t9\t\t\t\t\t\t-35\t2\t38\n");
}

TEST(ReportTable, WalkCountsAndTheLongFormOfDroppedTriples) {
  auto report = std::make_unique<RunReport>();
  report->note_control("ab   007.raw", 0.5, 0);
  report->note_records(12);
  WalkTally tally;
  tally.found(1, ModeLetter::l);
  tally.found(3, ModeLetter::l);  // overlaps the triple before in record 3
  tally.drop();
  tally.found(8, ModeLetter::h);
  report->note_walk(tally);
  report->note_output_closed();
  report->note_dropped(3, ModeLetter::l, (1u << 0) | (1u << 5) | (1u << 7));
  EXPECT_EQ(report_header(ReportForm::counts),
            "directory\traw_file\trecords\ttriples_l\ttriples_h\twritten\tdropped\toutside\t"
            "azimuth_offset\trecord_offset\tstatus\n");
  EXPECT_EQ(report_lines(ReportForm::counts, "x\ty\n", report.get(), 0),
            "x?y?\tab   007.raw\t12\t2\t1\t2\t1\t4\t0.5\t0\t0\n");
  EXPECT_EQ(report_header(ReportForm::long_form),
            "directory\traw_file\trecords\ttriples_l\ttriples_h\twritten\tdropped\toutside\t"
            "azimuth_offset\trecord_offset\tstatus\ttriple\tmode\tmissing\n");
  EXPECT_EQ(report_lines(ReportForm::long_form, "d", report.get(), 0),
            "d\tab   007.raw\t12\t2\t1\t2\t1\t4\t0.5\t0\t0\t\t\t\n"
            "d\tab   007.raw\t\t\t\t\t\t\t\t\t\t3\tl\t"
            "ship_speed(3) ship_heading(5) ship_course(4)\n");
}

}  // namespace
}  // namespace obr::testing
