// Input files that are FIFOs, each fed by a writer process, as when a data set is decompressed
// or fetched into a named pipe on the fly: each is read to the end of its writer, whether the
// writer comes before the program opens the FIFO or after it, and the output is the one that
// regular files give. A run that hangs is killed after a timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

// A child process that opens the FIFO for writing after `delay_ms`, writes `content` in two
// parts with a pause between them, and closes it.
pid_t start_writer(const std::string& fifo, const std::string& content, int delay_ms) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  if (fd < 0) ::_exit(1);
  const size_t half = content.size() / 2;
  const auto put = [fd](const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n <= 0) ::_exit(2);
      data += n;
      size -= static_cast<size_t>(n);
    }
  };
  put(content.data(), half);
  ::usleep(100 * 1000);
  put(content.data() + half, content.size() - half);
  ::close(fd);
  ::_exit(0);
}

std::vector<RawRecord> two_triples() {
  std::vector<RawRecord> records;
  for (int k = 0; k < 6; ++k) {
    RawRecord r{k % 3 == 0 ? 2 : (k % 3 == 1 ? 0 : 1), 20, 30 * k, k + 1, {}};
    for (int j = 0; j < 40; ++j) r.samples.push_back({j * 0.25, 1.5, -2, 3, k * 1.0});
    records.push_back(r);
  }
  return records;
}

TEST(FifoInput, EachInputIsReadToTheEndOfItsWriter) {
  const std::vector<RawRecord> records = two_triples();
  const std::vector<ShipLine> ship(6, {2.0, 30.0, 45.0});
  WorkDir reference;
  write_data_set(reference, records, ship);
  ASSERT_EQ(run_program(reference.path()).exit_status, 0);
  const std::string expected = reference.read(OUTPUT_FILE);

  const std::string program = std::filesystem::absolute(program_path()).string();
  for (const char* input : {"obr.inp", "abcde007.raw", "shipcr007.dat"}) {
    for (int delay_ms : {0, 200}) {  // the writer waiting for the program, or coming late
      SCOPED_TRACE(std::string(input) + ", writer after " + std::to_string(delay_ms) + " ms");
      WorkDir dir;
      write_data_set(dir, records, ship);
      const std::string content = dir.read(input);
      ASSERT_EQ(::unlink(dir.file(input).c_str()), 0);
      ASSERT_EQ(::mkfifo(dir.file(input).c_str(), 0644), 0);
      const pid_t writer = start_writer(dir.file(input), content, delay_ms);
      ASSERT_GT(writer, 0);

      const RunResult result = run_in(dir.path(), {program}, ChildSetup{.timeout_seconds = 20});

      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      EXPECT_TRUE(dir.read(OUTPUT_FILE) == expected);
      ::kill(writer, SIGKILL);  // a writer still waiting for a reader would wait for ever
      int status = 0;
      ::waitpid(writer, &status, 0);
    }
  }
}

}  // namespace
}  // namespace obr::testing
