// A write that the system takes only in part, as on a full disk or past a file-size limit:
// the run ends with the write diagnostic, and the output file is cut back to the end of the
// last whole line written, so that it holds exactly the lines before the failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"
#include "textio/channels/line_output.h"

namespace obr::testing {
namespace {

class PartialWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    write_generated_data_set(reference_, 600);
    ASSERT_EQ(run_program(reference_.path()).exit_status, 0);
    full_ = reference_.read(GENERATED_OUTPUT_FILE);
    ASSERT_GT(full_.size(), 2 * LineOutput::CAPACITY);  // several buffers are written
  }

  // Runs the program (after `prefix`) in `dir`, a copy of the data set with an older output
  // file, with the output limited to `limit` bytes; checks that the run ends with the write
  // diagnostic for it and returns what the output file holds.
  std::string run_limited(const WorkDir& dir, size_t limit,
                          std::vector<std::string> prefix = {}) const {
    copy_generated_data_set(reference_, dir);
    dir.write(GENERATED_OUTPUT_FILE, "an older output file\r\n");
    prefix.push_back(std::filesystem::absolute(program_path()).string());
    const RunResult result =
        run_in(dir.path(), prefix, ChildSetup{.file_size_limit = static_cast<long long>(limit)});
    EXPECT_EQ(result.exit_status, 38) << result.standard_error;
    EXPECT_NE(result.standard_error.find("kestro: File too large\nkestro: severe (38): error "
                                         "during write, unit 3, file " +
                                         dir.file(GENERATED_OUTPUT_FILE) + "\n"),
              std::string::npos)
        << result.standard_error;
    return dir.read(GENERATED_OUTPUT_FILE);
  }

  // Runs with the output limited at each place of interest, and checks the file left.
  void check_cut_back(const std::vector<std::string>& prefix) const {
    const std::string& full = full_;
    const size_t header = full.find("\r\n") + 2;

    const size_t limits[] = {
        30,                            // inside the header line, the first write
        header,                        // exactly after the header line
        header + 1000,                 // inside a line of the first triple
        header + 100000,               // inside a line some triples on
        LineOutput::CAPACITY + 12345,  // inside a line of the second megabyte
        full.size() - 7,               // inside the last line
    };
    for (size_t limit : limits) {
      SCOPED_TRACE("file size limit " + std::to_string(limit));
      WorkDir dir;
      const std::string written = run_limited(dir, limit, prefix);
      EXPECT_EQ(written.size(), whole_lines_within(full, limit).size());
      EXPECT_TRUE(written == whole_lines_within(full, limit));
    }
  }

  WorkDir reference_;
  std::string full_;
};

TEST_F(PartialWrite, FileIsCutBackToTheLastWholeLine) {
  check_cut_back({});
}

// With helpers, the lines of a batch of triples are written from the blocks they were
// formatted in, many blocks in one call: a write that stops inside any of them is cut back the
// same way.
TEST_F(PartialWrite, FileIsCutBackToTheLastWholeLineWithHelpers) {
  check_cut_back({"env", "OBR_THREADS=4"});
}

// The cut itself refused (the second ftruncate of the output file; the first empties it at its
// first line): the failure stays the write's, and the file keeps what the write left.
TEST_F(PartialWrite, ACutThatFailsTooLeavesTheWriteDiagnostic) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  const size_t limit = LineOutput::CAPACITY + 12345;
  WorkDir dir;
  const std::string written =
      run_limited(dir, limit,
                  {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null", "-P",
                   GENERATED_OUTPUT_FILE, "-e", "inject=ftruncate:error=EIO:when=2"});
  EXPECT_EQ(written.size(), limit);
  EXPECT_TRUE(full_.compare(0, written.size(), written) == 0);
}

}  // namespace
}  // namespace obr::testing
