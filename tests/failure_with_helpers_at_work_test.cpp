// Full-size runs that fail while the helper threads are at work: converting sample lines when a
// bad value comes near the end of the raw record file, formatting triples when a write fails.
// The run must end with its diagnostic and with the files as a run that did everything in turn
// leaves them; under the thread sanitizer these runs also show that no helper still uses a
// descriptor, or anything else, while the failing run closes its files and ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

// Puts `value` (8 characters, the width of a sample field) in place of the first field of the
// sample line `lines_from_end` lines before the end of the raw record file.
void spoil_sample(const WorkDir& dir, int lines_from_end, const std::string& value) {
  std::string raw = dir.read(GENERATED_RAW_FILE);
  size_t at = raw.size() - 2;
  for (int k = 0; k <= lines_from_end; ++k) at = raw.rfind("\r\n", at - 1);
  raw.replace(at + 2, value.size(), value);
  dir.write(GENERATED_RAW_FILE, raw);
}

TEST(FailureWithHelpersAtWork, EndsWithItsDiagnosticAndTheFilesOfARunInTurn) {
  const std::string program = std::filesystem::absolute(program_path()).string();
  WorkDir reference;
  write_generated_data_set(reference);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);
  const std::string full = reference.read(GENERATED_OUTPUT_FILE);

  struct Case {
    const char* what;
    std::function<void(const WorkDir&)> spoil;
    ChildSetup setup;
    std::string diagnostic;  // with DIR for the working directory
    bool output_written;
  } cases[] = {
      {"a bad sample value near the end of the raw record file",
       [](const WorkDir& d) { spoil_sample(d, 3, "  12.3x "); },
       {},
       "kestro: severe (59): kavel I/O syntax error, unit 1, file DIR/stnab042.raw",
       false},
      {"a sample value out of range in the last line",
       [](const WorkDir& d) { spoil_sample(d, 0, "  1E999 "); },
       {},
       "kestro: severe (64): input conversion error, unit 1, file DIR/stnab042.raw",
       false},
      {"a write that fails in the middle of the triples", [](const WorkDir&) {},
       ChildSetup{.file_size_limit = 12 * 1000 * 1000},
       "kestro: severe (38): error during write, unit 3, file DIR/corrected/stnab042.raw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    copy_generated_data_set(reference, dir);
    c.spoil(dir);
    const RunResult result = run_in(dir.path(), {program}, c.setup);
    std::string diagnostic = c.diagnostic;
    diagnostic.replace(diagnostic.find("DIR"), 3, dir.path());
    EXPECT_NE(result.standard_error.find(diagnostic + "\n"), std::string::npos)
        << result.standard_error;
    EXPECT_EQ(result.exit_status, std::stoi(c.diagnostic.substr(16, 2)));
    EXPECT_EQ(dir.exists(GENERATED_OUTPUT_FILE), c.output_written);
    if (c.output_written) {
      const std::string written = dir.read(GENERATED_OUTPUT_FILE);
      EXPECT_GT(written.size(), 10u * 1000 * 1000);
      EXPECT_TRUE(full.compare(0, written.size(), written) == 0);
      EXPECT_TRUE(written.ends_with("\r\n"));
    }
  }
}

}  // namespace
}  // namespace obr::testing
