// The batch stopped while its data sets run. SIGTERM, SIGINT or SIGHUP sent to the batch's
// process alone is passed on to its children; no further data set is started, the summary
// names what failed and what was not run, and the batch ends by the same signal. Killed
// outright, the batch takes its children with it. Each data set's control file is a FIFO that
// the test opens for writing: the open returns once the child has opened it, and the child
// then waits in its read, so the test knows which children run and where they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

std::string program() {
  return std::filesystem::absolute(program_path()).string();
}

// Data sets whose control files are FIFOs, and the command that runs them two at a time.
class HeldDataSets {
 public:
  explicit HeldDataSets(int count) {
    for (int k = 0; k < count; ++k) {
      dirs_.push_back(std::make_unique<WorkDir>());
      write_one_triple_data_set(*dirs_.back());
      control_text_ = dirs_.back()->read("obr.inp");
      std::filesystem::remove(dirs_.back()->file("obr.inp"));
      EXPECT_EQ(::mkfifo(dirs_.back()->file("obr.inp").c_str(), 0644), 0);
    }
  }
  ~HeldDataSets() {
    for (int fd : held_) ::close(fd);
  }

  std::vector<std::string> command() const {
    std::vector<std::string> words = {program(), "-j", "2", "--report"};
    for (const auto& dir : dirs_) words.push_back(dir->path());
    return words;
  }
  const std::string& path(size_t k) const { return dirs_[k]->path(); }
  const std::string& control_text() const { return control_text_; }

  // Returns once the child running data set k has opened its control file.
  int hold(size_t k) {
    const int fd = ::open(dirs_[k]->file("obr.inp").c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    held_.push_back(fd);
    return fd;
  }
  // Whether a process has data set k's control file open for reading: a FIFO whose
  // readers are all gone shows an error to its writer.
  static bool has_reader(int held_fd) {
    struct pollfd state = {held_fd, POLLOUT, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & POLLERR) == 0;
  }
  bool was_ever_opened(size_t k) const {
    const int fd = ::open(dirs_[k]->file("obr.inp").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return fd >= 0 || errno != ENXIO;
  }

 private:
  std::vector<std::unique_ptr<WorkDir>> dirs_;
  std::vector<int> held_;
  std::string control_text_;
};

struct Stop {
  int number;
  const char* description;  // as the C library names it
};

// Each stop signal at its default, as a shell leaves it, and blocked (with SIGCHLD), as a
// parent may leave it across exec: the batch stops alike.
TEST(BatchStop, TheSignalIsPassedOnAndTheBatchEndsByItAfterItsSummary) {
  std::vector<std::pair<Stop, bool>> cases;
  for (const bool inherited_blocked : {false, true}) {
    for (const Stop& stop :
         {Stop{SIGTERM, "Terminated"}, Stop{SIGINT, "Interrupt"}, Stop{SIGHUP, "Hangup"}}) {
      cases.emplace_back(stop, inherited_blocked);
    }
  }
  for (const auto& [stop, inherited_blocked] : cases) {
    SCOPED_TRACE(std::string(stop.description) + (inherited_blocked ? ", blocked" : ""));
    HeldDataSets data_sets(5);
    WorkDir elsewhere;
    ChildSetup setup{.timeout_seconds = 60, .default_signals = {SIGTERM, SIGINT, SIGHUP}};
    if (inherited_blocked) setup.blocked_signals = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};
    RunningProgram batch(elsewhere.path(), data_sets.command(), setup);
    const int first = data_sets.hold(0);
    const int second = data_sets.hold(1);
    ASSERT_EQ(::kill(batch.pid(), stop.number), 0);
    const RunResult result = batch.finish();

    EXPECT_EQ(result.killed_by, stop.number);
    const std::string status = std::to_string(128 + stop.number);
    const std::string killed = ": killed by signal " + std::to_string(stop.number) + " (" +
                               stop.description + "), exit status " + status + "\n";
    EXPECT_EQ(result.standard_error,
              "obr: data set " + data_sets.path(0) + killed + "obr: data set " + data_sets.path(1) +
                  killed + "obr: 2 of 5 data sets failed: " + data_sets.path(0) + " (" + status +
                  "), " + data_sets.path(1) + " (" + status + ")\n" +
                  "obr: 3 of 5 data sets not run: stopped by signal " +
                  std::to_string(stop.number) + " (" + stop.description + ")\n");
    // The report holds the two that ran, with their status, and nothing of the others.
    // Eleven empty fields, then the status and the message that names the signal.
    const std::string unknown_counts = "\t\t\t\t\t\t\t\t\t\t\t\t";
    const std::string message =
        "\tkilled by signal " + std::to_string(stop.number) + " (" + stop.description + ")";
    EXPECT_EQ(result.standard_output.substr(result.standard_output.find('\n') + 1),
              data_sets.path(0) + unknown_counts + status + message + "\n" + data_sets.path(1) +
                  unknown_counts + status + message + "\n");
    // Both children are gone, and no other was started.
    EXPECT_FALSE(HeldDataSets::has_reader(first));
    EXPECT_FALSE(HeldDataSets::has_reader(second));
    for (size_t k = 2; k < 5; ++k) EXPECT_FALSE(data_sets.was_ever_opened(k)) << k;
  }
}

// Stopped once every data set has started, the batch has none to count as not run: its last
// line gives the reason alone.
TEST(BatchStop, StoppedWithEveryDataSetStartedTheLastLineGivesTheSignalAlone) {
  HeldDataSets data_sets(2);
  WorkDir elsewhere;
  RunningProgram batch(elsewhere.path(), data_sets.command(),
                       ChildSetup{.timeout_seconds = 60, .default_signals = {SIGTERM}});
  data_sets.hold(0);
  data_sets.hold(1);
  ASSERT_EQ(::kill(batch.pid(), SIGTERM), 0);
  const RunResult result = batch.finish();
  EXPECT_EQ(result.killed_by, SIGTERM);
  const std::string killed = ": killed by signal 15 (Terminated), exit status 143\n";
  EXPECT_EQ(result.standard_error,
            "obr: data set " + data_sets.path(0) + killed + "obr: data set " + data_sets.path(1) +
                killed + "obr: 2 of 2 data sets failed: " + data_sets.path(0) + " (143), " +
                data_sets.path(1) + " (143)\nobr: stopped by signal 15 (Terminated)\n");
}

// A stop signal while the summary is written does not cut it: the batch writes it whole,
// then ends by the signal. Its many long names make the summary several times what the pipe
// of its standard error holds, so once the test has read the summary's start, the batch is
// still writing it when the signal comes.
TEST(BatchStop, StoppedWhileWritingItsSummaryTheBatchWritesItWhole) {
  WorkDir dir;
  constexpr int DIRECTORIES = 600;
  std::vector<std::string> command = {program(), "-j", "4"};
  std::string listed;
  for (int k = 0; k < DIRECTORIES; ++k) {
    command.push_back(dir.file("none/" + std::string(200, 'x') + std::to_string(k)));
    listed += (k == 0 ? " " : ", ") + command.back() + " (29)";
  }
  const std::string summary = "obr: 600 of 600 data sets failed:" + listed + "\n";
  ASSERT_GT(summary.size(), 2u * 65536);
  RunningProgram batch(dir.path(), command,
                       ChildSetup{.timeout_seconds = 60, .default_signals = {SIGTERM}});
  batch.read_error_until("obr: 600 of 600 data sets failed:");
  ASSERT_EQ(::kill(batch.pid(), SIGTERM), 0);
  const RunResult result = batch.finish();
  EXPECT_EQ(result.killed_by, SIGTERM);
  ASSERT_TRUE(result.standard_error.ends_with(summary)) << result.standard_error.substr(
      result.standard_error.size() < 200 ? 0 : result.standard_error.size() - 200);
}

TEST(BatchStop, KilledOutrightTheBatchTakesItsChildrenWithIt) {
  // The children, orphaned, become this process's to wait for.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  HeldDataSets data_sets(3);
  WorkDir elsewhere;
  RunningProgram batch(elsewhere.path(), data_sets.command(), ChildSetup{.timeout_seconds = 60});
  const int held[2] = {data_sets.hold(0), data_sets.hold(1)};
  ASSERT_EQ(::kill(batch.pid(), SIGKILL), 0);
  EXPECT_EQ(batch.finish().killed_by, SIGKILL);

  // A child that outlived its parent gets its control file now and ends by itself; one
  // that was killed with it ends by SIGKILL.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  for (int fd : held) {
    if (HeldDataSets::has_reader(fd)) {
      (void)!::write(fd, data_sets.control_text().data(), data_sets.control_text().size());
    }
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    pid_t orphan;
    while ((orphan = ::waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
    }
    ASSERT_GT(orphan, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
  EXPECT_FALSE(data_sets.was_ever_opened(2));
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace obr::testing
