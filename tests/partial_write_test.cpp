// A write that the system takes only in part, as on a full disk or past a file-size limit:
// the run ends with the write diagnostic, and the output file is cut back to the end of the
// last whole line written, so that it holds exactly the lines before the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/data_set.h"
#include "support/program_run.h"
#include "textio/channels/line_output.h"

namespace obr::testing {
namespace {

// The longest run of whole lines, each ending in CR LF, within the first `bytes` of `text`.
std::string whole_lines_within(const std::string& text, size_t bytes) {
  const size_t feed = text.rfind("\r\n", bytes < 2 ? 0 : bytes - 2);
  return feed == std::string::npos || bytes < 2 ? std::string() : text.substr(0, feed + 2);
}

TEST(PartialWrite, FileIsCutBackToTheLastWholeLine) {
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir reference;
  write_generated_data_set(reference, 600);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);
  const std::string full = reference.read(GENERATED_OUTPUT_FILE);
  const size_t header = full.find("\r\n") + 2;
  ASSERT_GT(full.size(), 2 * LineOutput::CAPACITY);  // several buffers are written

  const size_t limits[] = {
      30,                            // inside the header line, the first write
      header,                        // exactly after the header line
      header + 1000,                 // inside a line of the first buffer of triples
      LineOutput::CAPACITY + 12345,  // inside a line of the second
      full.size() - 7,               // inside the last line
  };
  for (size_t limit : limits) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    WorkDir dir;
    copy_generated_data_set(reference, dir);
    dir.write(GENERATED_OUTPUT_FILE, "an older output file\r\n");
    const RunResult result =
        run_in(dir.path(), {program}, ChildSetup{.file_size_limit = static_cast<long long>(limit)});
    EXPECT_EQ(result.exit_status, 38) << result.standard_error;
    EXPECT_EQ(result.standard_error.rfind("kestro: File too large\nkestro: severe (38): error "
                                          "during write, unit 3, file " +
                                              dir.file(GENERATED_OUTPUT_FILE) + "\n",
                                          0),
              0u)
        << result.standard_error;
    const std::string written = dir.read(GENERATED_OUTPUT_FILE);
    EXPECT_EQ(written.size(), whole_lines_within(full, limit).size());
    EXPECT_TRUE(written == whole_lines_within(full, limit));
  }
}

}  // namespace
}  // namespace obr::testing
