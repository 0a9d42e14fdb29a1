// The program started as a user's shell or a scheduler may start it: SIGXFSZ and SIGPIPE at
// their default (which ends a process), SIGCHLD ignored. A file-size limit and a pipe whose
// reader is gone must end in the write diagnostic, never in a death by signal, and the batch
// must still run every data set and take the end of each of its children.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"
#include "textio/channels/line_output.h"

namespace obr::testing {
namespace {

std::string program() {
  return std::filesystem::absolute(program_path()).string();
}

class InheritedSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    write_generated_data_set(reference_, 600);
    ASSERT_EQ(run_program(reference_.path()).exit_status, 0);
    full_ = reference_.read(GENERATED_OUTPUT_FILE);
    ASSERT_GT(full_.size(), 2 * LineOutput::CAPACITY);
  }

  std::unique_ptr<WorkDir> copy() const {
    auto dir = std::make_unique<WorkDir>();
    copy_generated_data_set(reference_, *dir);
    return dir;
  }

  WorkDir reference_;
  std::string full_;
};

std::string write_diagnostic(const WorkDir& dir, const std::string& reason) {
  return "kestro: " + reason + "\nkestro: severe (38): error during write, unit 3, file " +
         dir.file(GENERATED_OUTPUT_FILE) + "\n";
}

TEST_F(InheritedSignals, FileSizeLimitEndsInTheWriteDiagnosticInARunAndInTheBatch) {
  const size_t limit = LineOutput::CAPACITY + 12345;  // inside a line of the second buffer
  const std::string expected = whole_lines_within(full_, limit);
  const ChildSetup setup{.file_size_limit = static_cast<long long>(limit),
                         .default_signals = {SIGXFSZ}};

  auto alone = copy();
  const RunResult run = run_in(alone->path(), {program()}, setup);
  EXPECT_EQ(run.killed_by, 0);
  EXPECT_EQ(run.exit_status, 38) << run.standard_error;
  EXPECT_EQ(run.standard_error.find(write_diagnostic(*alone, "File too large")), 0u)
      << run.standard_error;
  EXPECT_TRUE(alone->read(GENERATED_OUTPUT_FILE) == expected);

  auto first = copy();
  auto second = copy();
  WorkDir elsewhere;
  const RunResult batch =
      run_in(elsewhere.path(), {program(), "-j", "2", first->path(), second->path()}, setup);
  EXPECT_EQ(batch.killed_by, 0);
  EXPECT_EQ(batch.exit_status, 38) << batch.standard_error;
  for (const WorkDir* dir : {first.get(), second.get()}) {
    EXPECT_NE(batch.standard_error.find("obr: data set " + dir->path() + ": exit status 38\n" +
                                        write_diagnostic(*dir, "File too large")),
              std::string::npos)
        << batch.standard_error;
    EXPECT_TRUE(dir->read(GENERATED_OUTPUT_FILE) == expected);
  }
  EXPECT_NE(batch.standard_error.find("obr: 2 of 2 data sets failed: " + first->path() + " (38), " +
                                      second->path() + " (38)\n"),
            std::string::npos);
}

TEST_F(InheritedSignals, PlainRunWhoseStandardErrorIsABrokenPipeEndsWithItsDiagnostic) {
  auto dir = copy();
  std::filesystem::remove(dir->file("corrected"));
  const RunResult run =
      run_in(dir->path(), {program()},
             ChildSetup{.default_signals = {SIGPIPE}, .broken_pipe_standard = {STDERR_FILENO}});
  EXPECT_EQ(run.killed_by, 0);
  EXPECT_EQ(run.exit_status, 29);
}

TEST_F(InheritedSignals, BatchWhoseReportOrMessagesCannotBeWrittenRunsEveryDataSet) {
  struct Case {
    const char* what;
    int broken;
    bool one_fails;
    int status;
  };
  const Case cases[] = {
      {"report to a pipe whose reader is gone", STDOUT_FILENO, false, 38},
      // The messages are lost, the failing data set's status is not.
      {"messages to a pipe whose reader is gone", STDERR_FILENO, true, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<WorkDir>> data_sets;
    std::vector<std::string> command = {program(), "-j", "4", "--report"};
    for (int k = 0; k < 12; ++k) {
      data_sets.push_back(std::make_unique<WorkDir>());
      const int records = 12;
      std::vector<RawRecord> raw;
      for (int r = 0; r < records; ++r) {
        raw.push_back({r % 3 == 0 ? 2 : r % 3 == 1 ? 0 : 1, 20, 45, r + 1, {{1, 2, 3, 4, 5}}});
      }
      const size_t ship_lines = c.one_fails && k == 5 ? records - 1 : records;
      write_data_set(*data_sets.back(), raw, std::vector<ShipLine>(ship_lines));
      command.push_back(data_sets.back()->path());
    }
    WorkDir elsewhere;
    const RunResult batch =
        run_in(elsewhere.path(), command,
               ChildSetup{.default_signals = {SIGPIPE}, .broken_pipe_standard = {c.broken}});
    EXPECT_EQ(batch.killed_by, 0);
    EXPECT_EQ(batch.exit_status, c.status);
    if (c.broken == STDOUT_FILENO) {
      // The first data set is where the report stops; nothing after it could be written.
      EXPECT_EQ(batch.standard_error,
                "obr: data set " + data_sets[0]->path() +
                    ": its report line was not written, nor what follows: "
                    "Broken pipe\n"
                    "obr: error during write of the report or the messages\n");
    }
    for (size_t k = 0; k < data_sets.size(); ++k) {
      EXPECT_TRUE(data_sets[k]->exists(OUTPUT_FILE)) << "data set " << k << " did not run";
    }
  }
}

// Left ignored or blocked by the parent, SIGCHLD must still tell the batch of each child's
// end; the other signals a run relies on are blocked with it in the second case.
TEST_F(InheritedSignals, BatchStartedWithSigchldIgnoredOrBlockedTakesTheEndOfEveryChild) {
  struct Case {
    const char* name;
    ChildSetup setup;
  };
  const Case cases[] = {
      {"ignored", ChildSetup{.timeout_seconds = 60, .ignored_signals = {SIGCHLD}}},
      {"blocked",
       ChildSetup{.timeout_seconds = 60,
                  .blocked_signals = {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<WorkDir>> data_sets;
    std::vector<std::string> command = {program(), "-j", "2", "--report"};
    for (int k = 0; k < 5; ++k) {
      data_sets.push_back(copy());
      command.push_back(data_sets.back()->path());
    }
    WorkDir elsewhere;
    const RunResult batch = run_in(elsewhere.path(), command, c.setup);
    EXPECT_EQ(batch.killed_by, 0);
    EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
    EXPECT_EQ(batch.standard_error, "");
    for (const auto& dir : data_sets) {
      EXPECT_NE(batch.standard_output.find(dir->path() + "\tstnab042.raw\t600\t"),
                std::string::npos)
          << batch.standard_output;
      EXPECT_TRUE(dir->read(GENERATED_OUTPUT_FILE) == full_);
    }
  }
}

}  // namespace
}  // namespace obr::testing
