// An output file that is a FIFO, read by another program as the run writes it: every byte
// reaches the reader, small outputs and full-size ones alike, and a reader that quits early
// ends the run with the write diagnostic, not with a death by SIGPIPE or a run that waits for
// ever. A run that hangs is killed after a timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Reads the FIFO as its writer, the process `writer`, fills it: to the end of the writer's
// data, or until `enough` bytes came, or until the writer ended without ever opening it.
// The FIFO is opened after the writer started, without waiting for the writer's open.
std::string read_fifo(const std::string& fifo, pid_t writer, size_t enough) {
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer_end = static_cast<int>(::syscall(SYS_pidfd_open, writer, 0));
  EXPECT_GE(fd, 0);
  EXPECT_GE(writer_end, 0);
  std::string text;
  char buffer[65536];
  while (fd >= 0 && writer_end >= 0 && text.size() < enough) {
    // Until a writer has opened it, the FIFO shows neither data nor hang-up.
    struct pollfd wait[2] = {{fd, POLLIN, 0}, {writer_end, POLLIN, 0}};
    if (::poll(wait, 2, -1) < 0) continue;
    if ((wait[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
      if (got == 0) break;
    } else if (wait[1].revents != 0) {
      break;  // the writer ended and never opened the FIFO
    }
  }
  if (writer_end >= 0) ::close(writer_end);
  if (fd >= 0) ::close(fd);
  return text;
}

struct Output {
  const char* what;
  bool full_size;
};

void make_data_set(const WorkDir& dir, bool full_size) {
  if (full_size) {
    write_generated_data_set(dir);
    return;
  }
  write_one_triple_data_set(dir);
}

const char* output_name(bool full_size) {
  return full_size ? GENERATED_OUTPUT_FILE : OUTPUT_FILE;
}

TEST(FifoOutput, EveryByteReachesTheReader) {
  for (const Output& output : {Output{"small output", false}, Output{"full-size output", true}}) {
    SCOPED_TRACE(output.what);
    WorkDir reference;
    make_data_set(reference, output.full_size);
    ASSERT_EQ(run_program(reference.path()).exit_status, 0);
    const std::string expected = reference.read(output_name(output.full_size));

    WorkDir dir;
    if (output.full_size) {
      copy_generated_data_set(reference, dir);
    } else {
      make_data_set(dir, false);
    }
    ASSERT_EQ(::mkfifo(dir.file(output_name(output.full_size)).c_str(), 0644), 0);
    RunningProgram run(dir.path(), {program()},
                       ChildSetup{.timeout_seconds = 60, .default_signals = {SIGPIPE}});
    const std::string read =
        read_fifo(dir.file(output_name(output.full_size)), run.pid(), std::string::npos);
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
  }
}

TEST(FifoOutput, AReaderThatQuitsEndsTheRunWithTheWriteDiagnostic) {
  WorkDir dir;
  make_data_set(dir, true);
  const std::string fifo = dir.file(GENERATED_OUTPUT_FILE);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  RunningProgram run(dir.path(), {program()},
                     ChildSetup{.timeout_seconds = 60, .default_signals = {SIGPIPE}});
  const std::string read = read_fifo(fifo, run.pid(), 4096);
  EXPECT_GE(read.size(), 4096u);
  const RunResult result = run.finish();
  EXPECT_EQ(result.killed_by, 0);
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.standard_error.find("kestro: Broken pipe\nkestro: severe (38): error during "
                                       "write, unit 3, file " +
                                       fifo + "\n"),
            0u)
      << result.standard_error;
}

// A check opens no output for writing, so it waits for no reader and writes nothing into the
// FIFO; one that may not be written is foretold as the run's refusal.
TEST(FifoOutput, ACheckNeitherOpensNorWritesIt) {
  WorkDir dir;
  make_data_set(dir, false);
  const std::string fifo = dir.file(output_name(false));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  RunningProgram check(dir.path(), {program(), "--check", "--report"},
                       ChildSetup{.timeout_seconds = 60, .default_signals = {SIGPIPE}});
  const RunResult result = check.finish();
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  // No reader ever came; a writer that had opened it would still be waiting for one.
  const int probe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(probe, 0);
  EXPECT_EQ(errno, ENXIO);
  if (probe >= 0) ::close(probe);
}

}  // namespace
}  // namespace obr::testing
