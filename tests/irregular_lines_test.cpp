// Lines of the input files that do not carry the values their layout holds, counted in the
// report and listed as events: a decimal comma, an extra value on a header line, a short
// sample line that draws its values from the next one, a ship line written over two lines.
// The values stay read as the free-form reader reads them; a regular data set, full size, has
// none. The expected lines and counts are worked out by hand from the files below.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

std::string program() {
  return std::filesystem::absolute(program_path()).string();
}

// The report's data set line without its directory, and the events table without its header.
std::string counts_of(const std::string& directory, const std::vector<std::string>& options) {
  std::vector<std::string> command = {program()};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(".");
  const RunResult result = run_in(directory, command);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const std::string& table = result.standard_output;
  const size_t line = table.find('\n') + 1;
  return line < table.size() ? table.substr(line) : std::string();
}

void irregular_data_set(const WorkDir& dir) {
  dir.write("obr.inp", control_file_text("abc de", 7, 0.0, 0));
  dir.make_directory("corrected");
  dir.write("abcde007.raw",
            "irregular lines\n"                            // 1
            "2 20 45 1 1 1 1 1\n"                          // 2  record 1
            "1 1 1 1 2 1 1 1\n"                            // 3
            "1.5 2.5 3.5 4.5 5.5 0\n"                      // 4  five and the trailing 0: regular
            "  1.500   2.500   3.500   4.500   5.500 0\n"  // 5  in columns, regular
            "0 20 45 1 1 1 1 1 9\n"                        // 6  record 2: nine values for eight
            "2 1 1 1 2 1 1 1\n"                            // 7
            "1 2 3\n"              // 8  three values for five: the read takes line 9
            "4 5\n"                // 9  (part of the read of line 8, not counted)
            "6 7 8 9 10\n"         // 10
            "1 20 45 1 1 1 1 1\n"  // 11 record 3
            "3 1 1 1 1 1 1 1\n"    // 12
            "  1,500   2.000   3.000   4.000   5.000\n");  // 13 a decimal comma: six values
  dir.write("shipcr007.dat",
            "1 2 3 4 1.0 10.0 20.0\n"   // 1
            "1 2 3 4 8,25 90.0 45.0\n"  // 2  a decimal comma: eight values for seven
            "1 2 3 4\n"                 // 3  four values: the read takes line 4 as well
            "1.0 10.0 20.0\n");         // 4
}

TEST(IrregularLines, CountedAndListedWhereTheyStart) {
  WorkDir dir;
  irregular_data_set(dir);
  // Three records of kinds 2, 0, 1: one triple, written.
  EXPECT_EQ(counts_of(dir.path(), {"--report"}),
            ".\tabcde007.raw\t3\t1\t0\t1\t0\t0\t0\t5\t0\t0\t0\t\n");
  EXPECT_EQ(counts_of(dir.path(), {"--report=long"}),
            ".\tirregular\tabcde007.raw\t6\t2\t9 values, 8 expected\n"
            ".\tirregular\tabcde007.raw\t8\t2\t3 values, 5 expected\n"
            ".\tirregular\tabcde007.raw\t13\t3\t6 values, 5 expected\n"
            ".\tirregular\tshipcr007.dat\t2\t2\t8 values, 7 expected\n"
            ".\tirregular\tshipcr007.dat\t3\t3\t4 values, 7 expected\n");
}

TEST(IrregularLines, ValuesAreReadAsBefore) {
  // The decimal comma splits 8,25 into the speed 8 and the heading 25, and shifts the course
  // to 90; the short sample line's read takes 4 and 5 from the line after it. A data set
  // written out regularly with those values gives the same corrected file.
  WorkDir irregular;
  irregular_data_set(irregular);
  ASSERT_EQ(run_program(irregular.path()).exit_status, 0);
  WorkDir regular;
  regular.write("obr.inp", control_file_text("abc de", 7, 0.0, 0));
  regular.make_directory("corrected");
  regular.write("abcde007.raw",
                "irregular lines\n"
                "2 20 45 1 1 1 1 1\n1 1 1 1 2 1 1 1\n1.5 2.5 3.5 4.5 5.5\n1.5 2.5 3.5 4.5 5.5\n"
                "0 20 45 1 1 1 1 1\n2 1 1 1 2 1 1 1\n1 2 3 4 5\n6 7 8 9 10\n"
                "1 20 45 1 1 1 1 1\n3 1 1 1 1 1 1 1\n1 500 2 3 4\n");
  regular.write("shipcr007.dat", "0 0 0 0 1.0 10.0 20.0\n0 0 0 0 8 25 90\n0 0 0 0 1.0 10.0 20.0\n");
  ASSERT_EQ(run_program(regular.path()).exit_status, 0);
  EXPECT_EQ(irregular.read(OUTPUT_FILE), regular.read(OUTPUT_FILE));
  EXPECT_EQ(counts_of(regular.path(), {"--report"}),
            ".\tabcde007.raw\t3\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t\n");
}

TEST(IrregularLines, NoneInARegularFullSizeDataSetAndTheCheckReportsTheSame) {
  WorkDir dir;
  write_generated_data_set(dir);
  const std::string counts = counts_of(dir.path(), {"--report"});
  const std::vector<std::string> fields = [&] {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = counts.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(counts.substr(start, tab - start));
    return f;
  }();
  ASSERT_GE(fields.size(), 10u) << counts;
  EXPECT_EQ(fields[2], "5000");
  EXPECT_EQ(fields[9], "0");  // irregular_lines
  const std::string events = counts_of(dir.path(), {"--report=long"});
  EXPECT_EQ(events.find("\tirregular\t"), std::string::npos);
  // One event for each field written as asterisks, as many as the count.
  size_t overflowed = 0;
  for (size_t at = events.find("\toverflowed\t"); at != std::string::npos;
       at = events.find("\toverflowed\t", at + 1)) {
    ++overflowed;
  }
  EXPECT_EQ(std::to_string(overflowed), fields[8]);
  EXPECT_EQ(counts_of(dir.path(), {"--check", "--report"}), counts);
  EXPECT_EQ(counts_of(dir.path(), {"--check", "--report=long"}), events);
}

}  // namespace
}  // namespace obr::testing
