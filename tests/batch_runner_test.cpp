// The batch's process loop with jobs of the test's own: at most N at once, every job's
// end (exit status or signal), its standard error and its report kept whole, and the outputs
// written in the order of the jobs however the jobs end.
#include "batch/batch_runner.h"
#include "batch/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

#include "report/run_report.h"

namespace obr::testing {
namespace {

struct Concurrency {
  std::atomic<int> running;
  std::atomic<int> most;
};

// How the jobs, each a process of its own, know of one another: a job announces its start on
// its own pipe, with its pid in memory that all of them share, and another job waits for that
// start, or then for the end of the process.
template <size_t JOBS>
class JobSignals {
 public:
  JobSignals() {
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
    shared_ = new (memory) Shared{};
    for (auto& ends : started_) {
      if (::pipe(ends.data()) != 0) throw std::runtime_error("pipe failed");
    }
  }
  ~JobSignals() {
    for (auto& ends : started_) {
      ::close(ends[0]);
      ::close(ends[1]);
    }
    ::munmap(shared_, sizeof(Shared));
  }
  JobSignals(const JobSignals&) = delete;
  JobSignals& operator=(const JobSignals&) = delete;

  // In job `index`, once.
  void announce(size_t index) {
    shared_->pids[index] = ::getpid();
    if (::write(started_[index][1], "s", 1) != 1) ::_exit(98);
  }
  // In another job, once for each job waited for.
  void wait_for_start(size_t index) {
    char byte;
    while (::read(started_[index][0], &byte, 1) != 1) {
      if (errno != EINTR) ::_exit(97);
    }
  }
  void wait_for_end(size_t index) {
    wait_for_start(index);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, shared_->pids[index], 0));
    if (ended < 0) return;  // ended and taken already
    struct pollfd wait = {ended, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0) {
    }
    ::close(ended);
  }

 private:
  struct Shared {
    std::array<pid_t, JOBS> pids;
  };
  Shared* shared_ = nullptr;
  std::array<std::array<int, 2>, JOBS> started_;
};

TEST(BatchRunner, AtMostNAtOnceAndEveryEndKept) {
  void* memory =
      mmap(nullptr, sizeof(Concurrency), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* counts = new (memory) Concurrency{};
  constexpr size_t JOBS = 12;
  JobSignals<JOBS> signals;
  const ChildJob job = [&](size_t index, RunReport& report) {
    const int now = counts->running.fetch_add(1) + 1;
    for (int most = counts->most.load();
         now > most && !counts->most.compare_exchange_weak(most, now);) {
    }
    report.note_records(static_cast<int32_t>(index * 10));
    const std::string text = "job " + std::to_string(index) + " says\n";
    // The jobs go in pairs that run side by side, and in each pair the later job ends first,
    // so the outputs must be put back in order.
    signals.announce(index);
    if (index % 2 == 0) {
      signals.wait_for_end(index + 1);
    } else {
      signals.wait_for_start(index - 1);
    }
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) _exit(99);
    const std::string output = "job " + std::to_string(index) + " writes\n";
    if (write(STDOUT_FILENO, output.data(), output.size()) < 0) _exit(99);
    counts->running.fetch_sub(1);
    if (index == 5) raise(SIGKILL);
    _exit(static_cast<int>(index % 3));
  };
  std::string order;
  const DescribeJob describe = [&](size_t index, const JobEnd& end, const JobWritten& written,
                                   const RunReport& report) {
    EXPECT_EQ(written.standard_error, "job " + std::to_string(index) + " says\n");
    EXPECT_EQ(written.standard_output, "job " + std::to_string(index) + " writes\n");
    EXPECT_TRUE(report.records_known);
    EXPECT_EQ(report.records, static_cast<int32_t>(index * 10));
    if (index == 5) {
      EXPECT_EQ(end.signal, SIGKILL);
      EXPECT_EQ(end.status, 128 + SIGKILL);
    } else {
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.status, static_cast<int>(index % 3));
    }
    return JobOutput{};
  };
  const BatchResult result = run_batch(JOBS, 3, StopSignals(), job, describe);
  ASSERT_EQ(result.ends.size(), JOBS);
  EXPECT_FALSE(result.output_failed);
  EXPECT_EQ(result.ends[5].status, 128 + SIGKILL);
  EXPECT_EQ(result.ends[4].status, 1);
  EXPECT_LE(counts->most.load(), 3);
  EXPECT_GE(counts->most.load(), 2);  // the jobs did run side by side
  munmap(memory, sizeof(Concurrency));
}

TEST(BatchRunner, OutputsWrittenInTheOrderOfTheJobs) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(pipe_ends[1], STDOUT_FILENO), 0);
  // All six run at once, and each waits for the end of the next: they end last first.
  JobSignals<6> signals;
  const ChildJob job = [&](size_t index, RunReport&) {
    signals.announce(index);
    if (index < 5) signals.wait_for_end(index + 1);
    _exit(0);
  };
  const DescribeJob describe = [](size_t index, const JobEnd&, const JobWritten&,
                                  const RunReport&) {
    return JobOutput{std::to_string(index) + ",", "", ""};
  };
  run_batch(6, 6, StopSignals(), job, describe);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipe_ends[1]);
  char text[64] = {};
  ASSERT_GT(read(pipe_ends[0], text, sizeof text - 1), 0);
  close(pipe_ends[0]);
  EXPECT_STREQ(text, "0,1,2,3,4,5,");
}

TEST(BatchRunner, RefusedMemoryStartsNoFurtherJobAndMarksTheRest) {
  const ChildJob job = [](size_t index, RunReport&) { _exit(static_cast<int>(index)); };
  const DescribeJob describe = [](size_t index, const JobEnd&, const JobWritten&,
                                  const RunReport&) -> JobOutput {
    if (index == 1) throw std::bad_alloc();
    return JobOutput{};
  };
  const BatchResult result = run_batch(4, 1, StopSignals(), job, describe);
  EXPECT_TRUE(result.memory_refused);
  ASSERT_EQ(result.ends.size(), 4u);
  EXPECT_FALSE(result.ends[0].not_run);
  EXPECT_FALSE(result.ends[1].not_run);
  EXPECT_EQ(result.ends[1].status, 1);
  EXPECT_TRUE(result.ends[2].not_run);
  EXPECT_TRUE(result.ends[3].not_run);
}

}  // namespace
}  // namespace obr::testing
