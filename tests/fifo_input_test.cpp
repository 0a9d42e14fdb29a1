// Input files that are FIFOs, each fed by a writer process, as when a data set is decompressed
// or fetched into a named pipe on the fly: each is read to the end of its writer, whether the
// writer comes before the program opens the FIFO or after it, and the output is the one that
// regular files give. A run that hangs is killed after a timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/data_set.h"
#include "support/program_run.h"

namespace obr::testing {
namespace {

void put(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) ::_exit(2);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A child process that writes `content` into the FIFO's write end `fd` in two parts and closes
// it. The FIFO holds one page and is writable again only once it is empty, so the second part
// goes in only after the program has read all of the first: the program meets an empty FIFO
// whose writer is still there. Killed and reaped however the test ends.
class Writer {
 public:
  Writer(int fd, const std::string& content) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const size_t half = content.size() / 2;
    put(fd, content.data(), half);
    struct pollfd emptied = {fd, POLLOUT, 0};
    while (::poll(&emptied, 1, -1) < 0) {
    }
    put(fd, content.data() + half, content.size() - half);
    ::_exit(0);
  }
  ~Writer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);  // a writer whose reader never came would wait for ever
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Whether the process waits in an open of a FIFO for the other end, as the system shows it.
bool waits_in_fifo_open(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where == "wait_for_partner" || where == "fifo_open";
}

// Until the program waits in its open of the FIFO, a state it keeps until a writer comes;
// false when it ended first.
bool until_waiting_in_fifo_open(pid_t pid) {
  for (;;) {
    if (waits_in_fifo_open(pid)) return true;
    siginfo_t info = {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return false;
    }
    ::sched_yield();
  }
}

// The write end of the FIFO, made to hold one page. `with_reader`: opened before any reader is
// there, beside a read end of the test's own (opened without waiting), which the writer keeps
// and never reads, so that no write finds the FIFO without a reader; without, the open waits
// for the program.
struct WriteEnd {
  int fd = -1;
  int stand_in = -1;
  WriteEnd(const std::string& fifo, bool with_reader) {
    if (with_reader) stand_in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  }
  ~WriteEnd() {
    if (fd >= 0) ::close(fd);
    if (stand_in >= 0) ::close(stand_in);
  }
  bool usable(bool with_reader) const {
    return fd >= 0 && (!with_reader || stand_in >= 0) &&
           ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(::sysconf(_SC_PAGESIZE))) >= 0;
  }
};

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
  const ChildSetup setup{.timeout_seconds = 20};
  for (const char* input : {"obr.inp", "abcde007.raw", "shipcr007.dat"}) {
    for (const bool writer_first : {true, false}) {
      SCOPED_TRACE(std::string(input) +
                   (writer_first ? ", the writer there first" : ", the program waiting first"));
      WorkDir dir;
      write_data_set(dir, records, ship);
      const std::string fifo = dir.file(input);
      const std::string content = dir.read(input);
      ASSERT_EQ(::unlink(fifo.c_str()), 0);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

      std::optional<Writer> writer;
      std::optional<RunningProgram> run;
      if (writer_first) {
        const WriteEnd end(fifo, true);
        ASSERT_TRUE(end.usable(true));
        writer.emplace(end.fd, content);
        ASSERT_GT(writer->pid(), 0);
        run.emplace(dir.path(), std::vector<std::string>{program}, setup);
      } else {
        run.emplace(dir.path(), std::vector<std::string>{program}, setup);
        ASSERT_TRUE(until_waiting_in_fifo_open(run->pid()));
        const WriteEnd end(fifo, false);
        ASSERT_TRUE(end.usable(false));
        writer.emplace(end.fd, content);
        ASSERT_GT(writer->pid(), 0);
      }
      const RunResult result = run->finish();

      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      EXPECT_TRUE(dir.read(OUTPUT_FILE) == expected);
    }
  }
}

}  // namespace
}  // namespace obr::testing
