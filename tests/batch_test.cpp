// The program given directories: each data set run as `cd DIR && obr` would run it, in a
// process of its own, failures reported in whole blocks in the order given, the exit status
// of the first failing directory, and the report's counts on standard output.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

std::string program() {
  return std::filesystem::absolute(program_path()).string();
}

// Triples of both modes between records of no triple, `samples` samples each.
std::vector<RawRecord> records_of(int triples, int samples) {
  std::vector<RawRecord> records;
  for (int t = 0; t < triples; ++t) {
    for (int kind : {t % 2 == 0 ? 2 : 4, t % 2 == 0 ? 0 : 3, t % 2 == 0 ? 1 : 5, 8}) {
      RawRecord record{kind, 22, 30 * t % 360, static_cast<int>(records.size()) + 1, {}};
      for (int s = 0; s < samples; ++s) {
        record.samples.push_back({1.5 * s, -2.25 + t, 3.0, 4.125, -5.5});
      }
      records.push_back(record);
    }
  }
  return records;
}

std::vector<ShipLine> ship_of(size_t lines) {
  std::vector<ShipLine> ship;
  for (size_t k = 0; k < lines; ++k) ship.push_back({2.5, 10.0 * static_cast<double>(k), 45.0});
  return ship;
}

std::unique_ptr<WorkDir> good_data_set(int triples = 3, int samples = 4) {
  auto dir = std::make_unique<WorkDir>();
  write_data_set(*dir, records_of(triples, samples), ship_of(4 * triples), 12.5, 1);
  return dir;
}

// A data set whose ship track file ends early: diagnostic 24 after the raw file is loaded.
std::unique_ptr<WorkDir> short_ship_data_set(int triples = 3, int samples = 4) {
  auto dir = std::make_unique<WorkDir>();
  write_data_set(*dir, records_of(triples, samples), ship_of(4 * triples - 2), 12.5, 1);
  return dir;
}

// Runs the program with the arguments in a directory of its own; `prefix` is put before it.
RunResult run_batch_of(const std::vector<std::string>& arguments,
                       std::vector<std::string> prefix = {}) {
  WorkDir elsewhere;
  prefix.push_back(program());
  prefix.insert(prefix.end(), arguments.begin(), arguments.end());
  return run_in(elsewhere.path(), prefix);
}

std::string heading(const std::string& directory, int status) {
  return "obr: data set " + directory + ": exit status " + std::to_string(status) + "\n";
}

TEST(Batch, FailingAndMissingDirectoriesAmongWorkingOnes) {
  auto good1 = good_data_set();
  auto failing = short_ship_data_set();
  WorkDir parent;
  const std::string missing = parent.file("no-such-directory");
  auto good2 = good_data_set(5, 2);
  const RunResult batch =
      run_batch_of({"-j", "4", good1->path(), failing->path(), missing, good2->path()});

  EXPECT_EQ(batch.exit_status, 24);
  EXPECT_EQ(batch.standard_output, "");
  const std::string good1_output = good1->read(OUTPUT_FILE);
  const std::string good2_output = good2->read(OUTPUT_FILE);
  // Each data set alone, as `cd DIR && obr` runs it: the same files and the same diagnostics.
  const RunResult alone = run_program(failing->path());
  ASSERT_EQ(alone.exit_status, 24);
  EXPECT_EQ(run_program(good1->path()).exit_status, 0);
  EXPECT_EQ(run_program(good2->path()).exit_status, 0);
  EXPECT_EQ(good1->read(OUTPUT_FILE), good1_output);
  EXPECT_EQ(good2->read(OUTPUT_FILE), good2_output);
  EXPECT_EQ(crlf_lines(good2_output).size(), 1u + 5u * 3u * (2u + 2u));
  EXPECT_EQ(batch.standard_error,
            heading(failing->path(), 24) + alone.standard_error + heading(missing, 29) +
                "kestro: severe (29): file not found, unit 1, file " + missing +
                "\n"
                "kestro: call stack, innermost first:\n"
                "    enter_directory (unit 1, before its first line)\n"
                "    run\n"
                "obr: 2 of 4 data sets failed: " +
                failing->path() + " (24), " + missing + " (29)\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Batch, OneDirectoryGivesWhatItsOwnRunGives) {
  auto failing = std::make_unique<WorkDir>();
  write_data_set(*failing, records_of(2, 3), ship_of(8));
  std::filesystem::remove(failing->file("corrected"));
  const RunResult batch = run_batch_of({failing->path()});
  const RunResult alone = run_program(failing->path());
  ASSERT_EQ(alone.exit_status, 29);
  EXPECT_EQ(batch.exit_status, 29);
  EXPECT_EQ(batch.standard_error, heading(failing->path(), 29) + alone.standard_error);

  auto good = good_data_set();
  const RunResult works = run_batch_of({good->path()});
  EXPECT_EQ(works.exit_status, 0);
  EXPECT_EQ(works.standard_error, "");
  EXPECT_EQ(works.standard_output, "");
}

TEST(Batch, ExitStatusOfTheFirstFailingDirectoryInTheOrderGiven) {
  // The first fails late (after loading a larger raw file), the second at once.
  auto late = short_ship_data_set(400, 20);
  WorkDir parent;
  const std::string missing = parent.file("gone");
  for (const auto& [order, status] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{late->path(), missing}, 24}, {{missing, late->path()}, 29}}) {
    std::vector<std::string> arguments = {"-j", "2"};
    arguments.insert(arguments.end(), order.begin(), order.end());
    const RunResult batch = run_batch_of(arguments);
    EXPECT_EQ(batch.exit_status, status);
    EXPECT_EQ(batch.standard_error.rfind(heading(order[0], status), 0), 0u) << batch.standard_error;
  }
}

// The tab-separated fields of the report line that begins with `directory`.
std::vector<std::string> fields_of_line(const std::string& report, const std::string& directory) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(directory + "\t", 0) != 0) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
  }
  return {};
}

TEST(Batch, DataSetKilledByASignal) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // The large data set's process is killed at its second write to its output file.
  auto small = good_data_set(1, 2);
  auto large = good_data_set(30, 110);
  const RunResult batch =
      run_batch_of({"--report", small->path(), large->path()},
                   {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-P",
                    large->file(OUTPUT_FILE), "-e", "inject=writev:signal=SIGKILL:when=2"});
  EXPECT_EQ(batch.exit_status, 128 + SIGKILL);
  EXPECT_EQ(batch.standard_error.rfind("obr: data set " + large->path() + ": killed by signal " +
                                           std::to_string(SIGKILL) + " (",
                                       0),
            0u)
      << batch.standard_error;
  EXPECT_NE(batch.standard_error.find("obr: 1 of 2 data sets failed: " + large->path() + " (" +
                                      std::to_string(128 + SIGKILL) + ")\n"),
            std::string::npos);
  // The killed run had loaded its records and never closed its output: `written` and
  // `overflowed` are unknown; the message names the signal.
  const std::vector<std::string> fields = fields_of_line(batch.standard_output, large->path());
  ASSERT_EQ(fields.size(), 14u) << batch.standard_output;
  EXPECT_EQ(fields[2], "120");
  EXPECT_EQ(fields[5], "");
  EXPECT_EQ(fields[8], "");
  EXPECT_EQ(fields[9], "0");
  EXPECT_EQ(fields[12], std::to_string(128 + SIGKILL));
  EXPECT_EQ(fields[13], "killed by signal " + std::to_string(SIGKILL) + " (Killed)");
  EXPECT_NE(batch.standard_output.find(small->path() +
                                       "\tabcde007.raw\t4\t1\t0\t1\t0\t1\t0\t0\t12.5\t1\t0\t\n"),
            std::string::npos)
      << batch.standard_output;
}

TEST(Batch, BlocksOfDiagnosticsDoNotInterleave) {
  std::vector<std::unique_ptr<WorkDir>> data_sets;
  std::vector<std::string> arguments = {"-j", "8"};
  for (int k = 0; k < 16; ++k) {
    data_sets.push_back(short_ship_data_set(3 + 40 * (k % 4), 10));
    arguments.push_back(data_sets.back()->path());
  }
  const RunResult batch = run_batch_of(arguments);
  EXPECT_EQ(batch.exit_status, 24);
  std::string expected;
  std::string summary = "obr: 16 of 16 data sets failed:";
  for (const auto& data_set : data_sets) {
    const RunResult alone = run_program(data_set->path());
    expected += heading(data_set->path(), 24) + alone.standard_error;
    summary += (&data_set == &data_sets.front() ? " " : ", ") + data_set->path() + " (24)";
  }
  EXPECT_EQ(batch.standard_error, expected + summary + "\n");
}

TEST(Batch, DirectoryThatCannotBeEntered) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  auto good = good_data_set();
  auto refused = good_data_set();
  const RunResult batch =
      run_batch_of({good->path(), refused->path()},
                   {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-P",
                    refused->path(), "-e", "inject=chdir:error=EACCES"});
  EXPECT_EQ(batch.exit_status, 9) << batch.standard_error;
  EXPECT_EQ(
      diagnostic_line_of(batch.standard_error),
      "kestro: severe (9): permission to access file denied, unit 1, file " + refused->path());
  EXPECT_TRUE(good->exists(OUTPUT_FILE));
  EXPECT_FALSE(refused->exists(OUTPUT_FILE));
}

// The time of the last change of a file, in nanoseconds.
int64_t modified_at(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

TEST(Batch, JobsAtOnceByDefaultTheCpusOfTheAffinityMask) {
  if (std::system("strace -V >/dev/null 2>&1") != 0 ||
      std::system("taskset -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace or taskset is not installed";
  }
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "the process may use one CPU only";
  const std::string one = std::to_string(cpus[0]);
  const std::string two = one + "," + std::to_string(cpus[1]);
  // The first data set is held up as it enters its directory: the second finishes first when
  // both run at once, and after it when they run one after the other.
  for (const auto& [cpu_list, options, side_by_side] :
       std::vector<std::tuple<std::string, std::vector<std::string>, bool>>{
           {one, {}, false}, {two, {}, true}, {two, {"-j", "1"}, false}}) {
    auto held = good_data_set();
    auto quick = good_data_set();
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {held->path(), quick->path()});
    const RunResult batch =
        run_batch_of(arguments, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o",
                                 "/dev/null", "-P", held->path(), "-e",
                                 "inject=chdir:delay_exit=300000", "taskset", "-c", cpu_list});
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    const int64_t held_done = modified_at(held->file(OUTPUT_FILE));
    const int64_t quick_done = modified_at(quick->file(OUTPUT_FILE));
    EXPECT_EQ(held_done > quick_done, side_by_side) << "CPUs " << cpu_list;
  }
}

std::string copy_of_example(const WorkDir& parent) {
  const std::string survey = parent.file("survey");
  std::filesystem::copy(std::string(OBR_EXAMPLES_DIR) + "/survey", survey,
                        std::filesystem::copy_options::recursive);
  return survey;
}

const std::string REPORT_HEADER =
    "directory\traw_file\trecords\ttriples_l\ttriples_h\twritten\tdropped\toutside\t"
    "overflowed\tirregular_lines\tazimuth_offset\trecord_offset\tstatus\tmessage\n";
const std::string EVENTS_HEADER = "directory\tevent\tfile\tline\trecord\tdetail\n";

// A data set of `triples` triples of 8 samples whose sample values 2 to 5 are too wide for
// their fields, 96 fields written as asterisks to a triple; the corrected file goes to
// /dev/null, so that only the events meet a limit on the size of files.
std::unique_ptr<WorkDir> overflowing_data_set(int triples) {
  auto dir = std::make_unique<WorkDir>();
  std::vector<RawRecord> records = records_of(triples, 8);
  for (RawRecord& record : records) {
    for (auto& sample : record.samples) sample = {1.5, 1000.25, -1000.5, 2000.75, -3000.125};
  }
  write_data_set(*dir, records, ship_of(records.size()), 12.5, 1);
  std::filesystem::create_symlink("/dev/null", dir->file(OUTPUT_FILE));
  return dir;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows of the events table for `directory`, each checked to have the table's six fields.
std::vector<std::string> rows_of(const std::string& table, const std::string& directory) {
  std::vector<std::string> rows;
  for (const std::string& line : lines_of(table)) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
    if (line.starts_with(directory + "\t")) rows.push_back(line);
  }
  return rows;
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A limit on the size of files meets the events: each data set keeps whole rows, the first
// ones, the batch names each data set whose rows are incomplete and ends with 38. The limit
// applies to the data sets' rows as they are kept for the batch (stdout a pipe) and to the
// batch's own standard output when it is a regular file, which is cut back to whole rows.
TEST(Batch, EventsUnderAFileSizeLimitAreWholeRowsAndTheIncompleteAreNamed) {
  const std::string incomplete = ": its events were not all written";
  {
    auto a = overflowing_data_set(10);  // 960 rows, about 60 KB, more than one buffer's worth
    auto b = overflowing_data_set(10);
    const RunResult whole = run_batch_of({"--report=long", a->path(), b->path()});
    ASSERT_EQ(whole.exit_status, 0) << whole.standard_error;
    ASSERT_EQ(rows_of(whole.standard_output, a->path()).size(), 960U);
    ChildSetup limit;
    limit.file_size_limit = 8192;
    WorkDir elsewhere;
    const RunResult cut =
        run_in(elsewhere.path(), {program(), "--report=long", a->path(), b->path()}, limit);
    EXPECT_EQ(cut.exit_status, 38);
    for (const auto& dir : {a.get(), b.get()}) {
      const std::vector<std::string> rows = rows_of(cut.standard_output, dir->path());
      EXPECT_GT(rows.size(), 0U);
      EXPECT_LT(rows.size(), 960U);
      EXPECT_TRUE(is_prefix(rows, rows_of(whole.standard_output, dir->path())));
      EXPECT_NE(cut.standard_error.find("obr: data set " + dir->path() + incomplete +
                                        ": File too large\n"),
                std::string::npos)
          << cut.standard_error;
    }
  }
  {
    // About 6 KB of rows each: the data sets keep all of theirs, the batch's file reaches
    // 16 KB within the third data set's rows.
    std::vector<std::unique_ptr<WorkDir>> sets;
    for (int k = 0; k < 4; ++k) sets.push_back(overflowing_data_set(1));
    std::vector<std::string> arguments = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > table.tsv",
                                          program(), "--report=long"};
    for (const auto& set : sets) arguments.push_back(set->path());
    WorkDir elsewhere;
    const RunResult whole = run_in(elsewhere.path(), arguments);
    ASSERT_EQ(whole.exit_status, 0) << whole.standard_error;
    const std::string whole_table = elsewhere.read("table.tsv");
    ASSERT_EQ(rows_of(whole_table, sets[0]->path()).size(), 96U);
    ChildSetup limit;
    limit.file_size_limit = 16384;
    const RunResult cut = run_in(elsewhere.path(), arguments, limit);
    EXPECT_EQ(cut.exit_status, 38);
    // The whole lines within the limit; a data set whose last row lies beyond is named.
    const std::string table = elsewhere.read("table.tsv");
    EXPECT_EQ(table, whole_table.substr(0, whole_table.rfind('\n', 16383) + 1));
    // The first data set whose last row lies beyond is named, and what follows it.
    size_t whole_sets = 0;
    for (const auto& set : sets) {
      const std::string last_row = rows_of(whole_table, set->path()).back() + "\n";
      if (whole_table.find(last_row) + last_row.size() > 16384) break;
      ++whole_sets;
    }
    ASSERT_GT(whole_sets, 0U);
    ASSERT_LT(whole_sets, sets.size() - 1);
    EXPECT_EQ(cut.standard_error, "obr: data set " + sets[whole_sets]->path() + incomplete +
                                      ", nor what follows: File too large\n"
                                      "obr: error during write of the report or the messages\n");
  }
}

// The message column holds the whole diagnostic, however the names in it are made: a line
// end or a tab in a directory's name is shown as '?', as in the directory column, and the
// rest of the name follows.
TEST(Batch, MessageHoldsTheWholeDiagnosticWhateverTheNames) {
  WorkDir parent;
  copy_of_example(parent);
  const std::string odd = parent.file("c\nd\te");
  std::filesystem::rename(parent.file("survey"), odd);
  std::filesystem::remove(odd + "/shipcr042.dat");
  const std::string shown = parent.file("c?d?e");
  const std::string missing = parent.file("no\nsuch");
  for (const char* form : {"--check", "--report"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> arguments = {"--report", odd, missing};
    if (std::string(form) == "--check") arguments.insert(arguments.begin(), "--check");
    const RunResult batch = run_batch_of(arguments);
    EXPECT_EQ(batch.exit_status, 24);
    const std::vector<std::string> lines = lines_of(batch.standard_output);
    ASSERT_EQ(lines.size(), 3U) << batch.standard_output;
    EXPECT_TRUE(lines[1].starts_with(shown + "\tstnab042.raw\t18\t")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\t24\tend-of-file during read, unit 1, file " + shown +
                                   "/shipcr042.dat"))
        << lines[1];
    EXPECT_EQ(lines[2], parent.file("no?such") + "\t\t\t\t\t\t\t\t\t\t\t\t29\t" +
                            "file not found, unit 1, file " + parent.file("no?such"));
  }
}

TEST(Batch, ReportOfTheShippedExample) {
  WorkDir parent;
  copy_of_example(parent);
  // The README's worked example: 18 records, triples at records 2, 9 and 15 (mode l) and 5
  // and 12 (mode h), the one at 9 dropped for ship_heading(10), records 1, 8 and 18 outside.
  // Two north components of the triple at record 4 (mode h) are too wide for F7.3: lines 18
  // and 19 of examples/expected/stnab042.raw begin with seven asterisks, no other field has
  // any, and tests/reference_model.py computes the two values as -146.38071124084138 and
  // -158.68496450965495. Every input line carries the values of its layout.
  const std::string counts = "stnab042.raw\t18\t3\t2\t4\t1\t3\t2\t0\t12.5\t0\t0\t";
  const RunResult report = run_in(parent.path(), {program(), "--report", "survey"});
  EXPECT_EQ(report.exit_status, 0);
  EXPECT_EQ(report.standard_error, "");
  EXPECT_EQ(report.standard_output, REPORT_HEADER + "survey\t" + counts + "\n");

  // Record 9 starts on line 50 of the raw file (1 + 8 records of 2 + 4 lines, then 1); the walk
  // meets the triple at 4 and its fields first.
  const RunResult here = run_in(parent.file("survey"), {program(), "--report=long"});
  EXPECT_EQ(here.exit_status, 0);
  EXPECT_EQ(
      here.standard_output,
      EVENTS_HEADER +
          ".\toverflowed\tcorrected/stnab042.raw\t18\t4\tcorrected_north(3)=-146.38071124084138\n" +
          ".\toverflowed\tcorrected/stnab042.raw\t19\t4\tcorrected_north(4)=-158.68496450965495\n" +
          ".\tdropped\tstnab042.raw\t50\t9\tship_heading(10)\n");
}

TEST(Batch, ReportCountsEveryFieldTooWideAlikeForIntegersAndReals) {
  // One triple of kinds 2, 0, 1 (mode l): record 1 written unchanged, record 2 as the east
  // component, record 3 as the north one. Four fields are too wide for their layout, none of
  // them a value that the correction uses: the fourth value of record 1's first header line
  // (100 in I2), the first of record 2's second header line (1000 in I3), and two sample
  // values (1000.5 and -100.5 in F7.3). The output lines follow from the file's layout: the
  // header line, then for each record its two header lines and its one sample line.
  WorkDir dir;
  dir.write("obr.inp", control_file_text("abc de", 7, 0.0, 0));
  dir.make_directory("corrected");
  dir.write("abcde007.raw",
            "too wide\n"
            "2 20 45 100 1 1 1 1\n1 1 1 1 1 1 1 1\n1.5 1000.5 3.5 4.5 5.5\n"
            "0 20 45 1 1 1 1 1\n1000 1 1 1 1 1 1 1\n1.5 2.5 3.5 4.5 5.5\n"
            "1 20 45 1 1 1 1 1\n1 1 1 1 1 1 1 1\n1.5 2.5 3.5 4.5 -100.5\n");
  dir.write("shipcr007.dat",
            "1 2 3 4 1.0 10.0 20.0\n1 2 3 4 1.0 10.0 20.0\n"
            "1 2 3 4 1.0 10.0 20.0\n");
  const RunResult report = run_in(dir.path(), {program(), "--report", "."});
  EXPECT_EQ(report.exit_status, 0) << report.standard_error;
  EXPECT_EQ(report.standard_output,
            REPORT_HEADER + ".\tabcde007.raw\t3\t1\t0\t1\t0\t0\t4\t0\t0\t0\t0\t\n");
  const RunResult events = run_in(dir.path(), {program(), "--report=long", "."});
  EXPECT_EQ(events.exit_status, 0) << events.standard_error;
  EXPECT_EQ(events.standard_output,
            EVENTS_HEADER + ".\toverflowed\tcorrected/abcde007.raw\t2\t1\trec_line1(1,3)=100\n" +
                ".\toverflowed\tcorrected/abcde007.raw\t4\t1\tsmp2(1,1)=1000.5\n" +
                ".\toverflowed\tcorrected/abcde007.raw\t6\t2\trec_line2(2,1)=1000\n" +
                ".\toverflowed\tcorrected/abcde007.raw\t10\t3\tsmp5(3,1)=-100.5\n");
  // Each of the four fields is written as asterisks, and no other field.
  const std::string output = dir.read(OUTPUT_FILE);
  EXPECT_NE(output.find("\r\n 2 20  45 ** "), std::string::npos) << output;
  EXPECT_NE(output.find("\r\n***    1 "), std::string::npos) << output;
  EXPECT_NE(output.find("   1.500 ******* "), std::string::npos) << output;
  EXPECT_NE(output.find("   4.500 ******* 0\r\n"), std::string::npos) << output;
  size_t asterisk_runs = 0;
  for (size_t at = output.find('*'); at != std::string::npos;
       at = output.find('*', output.find_first_not_of('*', at))) {
    ++asterisk_runs;
  }
  EXPECT_EQ(asterisk_runs, 4u) << output;
}

}  // namespace
}  // namespace obr::testing
