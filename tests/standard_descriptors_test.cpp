// A program started with some of its standard descriptors closed, as a cron job or a batch
// scheduler may start it: the first files it opens would take those numbers, and a diagnostic
// meant for standard error would land in a data file. Every input must stay as it was, the
// output must hold exactly what a normal failing run leaves, and the status must still tell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

const std::string HEADER_LINE = "test data set" + std::string(42, ' ') + "\r\n";

std::vector<RawRecord> one_triple() {
  return {{2, 20, 45, 1, {{1, 2, 3, 4, 5}}},
          {0, 20, 45, 2, {{1, 2, 3, 4, 5}}},
          {1, 20, 45, 3, {{1, 2, 3, 4, 5}}}};
}

struct Failing {
  const char* what;
  void (*spoil)(const WorkDir&);
  int status;
  bool output_written;  // the failure comes after the output file's header line
};

const Failing FAILING[] = {
    {"bad sample value while the raw record file is open",
     [](const WorkDir& d) {
       d.write("abcde007.raw", "h\n2 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n12.3x 1 1 1 1\n");
     },
     59, false},
    {"bad ship value while the output file is open too",
     [](const WorkDir& d) { d.write("shipcr007.dat", "1 2 3 4 0 0 0\n1 2 3 4 '5' 0 0\n"); }, 64,
     true},
};

const char* const INPUTS[] = {"obr.inp", "abcde007.raw", "shipcr007.dat"};

TEST(StandardDescriptors, ClosedOnesTakeNoDataFile) {
  const std::string program = std::filesystem::absolute(program_path()).string();
  for (const Failing& failing : FAILING) {
    for (int closed_mask = 1; closed_mask < 8; ++closed_mask) {
      std::vector<int> closed;
      for (int fd = 0; fd < 3; ++fd) {
        if (closed_mask & (1 << fd)) closed.push_back(fd);
      }
      SCOPED_TRACE(std::string(failing.what) + ", closed " + ::testing::PrintToString(closed));
      WorkDir dir;
      write_data_set(dir, one_triple(), std::vector<ShipLine>(3));
      failing.spoil(dir);
      std::vector<std::string> before;
      for (const char* input : INPUTS) before.push_back(dir.read(input));

      const RunResult result = run_in(dir.path(), {program}, ChildSetup{.closed_standard = closed});

      EXPECT_EQ(result.exit_status, failing.status);
      for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_TRUE(dir.read(INPUTS[k]) == before[k]) << INPUTS[k] << " changed";
      }
      if (failing.output_written) {
        EXPECT_EQ(dir.read(OUTPUT_FILE), HEADER_LINE);
      } else {
        EXPECT_FALSE(dir.exists(OUTPUT_FILE));
      }
      // Standard error, where it is open, still gets the diagnostic.
      if (!(closed_mask & 4)) {
        const std::string expected = "kestro: severe (" + std::to_string(failing.status) + "):";
        EXPECT_NE(result.standard_error.find(expected), std::string::npos) << result.standard_error;
      }
      EXPECT_EQ(result.standard_output, "");
    }
  }
}

}  // namespace
}  // namespace obr::testing
