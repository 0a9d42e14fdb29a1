// The output buffer with lines held in the caller's memory: buffered and held lines go out in
// the order given, held lines count against the buffer's room as buffered ones do, lines
// secured keep their bytes when the caller's memory changes, and a write that stops part-way
// keeps the end of the last whole line written and every byte not written, in order, or goes
// on from exactly where it stopped.
#include "textio/channels/line_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace obr {
namespace {

// A pipe whose reading end is drained into a string.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  std::string drain() const {
    std::string bytes;
    const int flags = ::fcntl(ends[0], F_GETFL);
    ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    ::fcntl(ends[0], F_SETFL, flags);
    return bytes;
  }
};

void buffer_line(LineOutput& output, const std::string& line) {
  ASSERT_TRUE(output.has_room(line.size()));
  std::memcpy(output.tail(), line.data(), line.size());
  output.commit(line.size());
}

// Lines of `count` bytes each, line end included, every byte naming its line.
std::vector<std::string> numbered_lines(int lines, size_t count) {
  std::vector<std::string> all;
  for (int k = 0; k < lines; ++k) {
    all.push_back(std::string(count - 2, static_cast<char>('A' + k % 26)) + "\r\n");
  }
  return all;
}

TEST(LineOutput, HeldAndBufferedLinesGoOutInOrder) {
  Pipe pipe;
  LineOutput output;
  output.reset();
  output.start();
  buffer_line(output, "header\r\n");
  const std::string first = "one\r\n";
  const std::string second = "two\r\nthree\r\n";
  output.hold(first);
  // While lines are held the buffer takes no more: they would come after what is added.
  EXPECT_FALSE(output.has_room(1));
  output.hold(second);
  int error = 0;
  ASSERT_TRUE(output.flush(pipe.ends[1], error));
  EXPECT_EQ(pipe.drain(), "header\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(output.bytes_written(), 25u);
  EXPECT_EQ(output.whole_lines_end(), 25u);
  EXPECT_TRUE(output.empty());
  EXPECT_TRUE(output.has_room(LineOutput::CAPACITY));
  // Holding no bytes leaves nothing to write, and writing nothing is no failure.
  output.hold("");
  EXPECT_TRUE(output.empty());
  EXPECT_TRUE(output.flush(pipe.ends[1], error));
  EXPECT_EQ(output.bytes_written(), 25u);
}

TEST(LineOutput, HeldLinesTakeTheBuffersRoom) {
  LineOutput output;
  output.reset();
  output.start();
  const std::string line(1000, 'x');
  buffer_line(output, std::string(LineOutput::CAPACITY - 3000, 'b'));
  EXPECT_TRUE(output.can_hold(3000));
  output.hold(line);
  output.hold(line);
  EXPECT_TRUE(output.can_hold(1000));
  EXPECT_FALSE(output.can_hold(1001));
  output.hold(line);
  EXPECT_FALSE(output.can_hold(1));
}

TEST(LineOutput, SecuredLinesKeepTheirBytesWhenTheirMemoryChanges) {
  struct Case {
    int lines;        // held, each in memory of its own
    int secured;      // the first ones secured
    int overwritten;  // the first ones whose memory is then changed
  } cases[] = {
      {3, 2, 2},
      {3, 3, 3},
      {3, 0, 0},
      // Past the most pieces held at once, the earliest are copied as if secured.
      {static_cast<int>(LineOutput::MOST_HELD) + 10, 0, static_cast<int>(LineOutput::MOST_HELD)},
      {2 * static_cast<int>(LineOutput::MOST_HELD) + 1, 300,
       2 * static_cast<int>(LineOutput::MOST_HELD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.secured) + " secured");
    Pipe pipe;
    ::fcntl(pipe.ends[1], F_SETPIPE_SZ, 1 << 20);
    LineOutput output;
    output.reset();
    output.start();
    std::vector<std::string> lines = numbered_lines(c.lines, 40);
    const std::string expected = [&] {
      std::string all;
      for (const std::string& line : lines) all += line;
      return all;
    }();
    uint64_t mark = 0;
    for (int k = 0; k < c.lines; ++k) {
      output.hold(lines[k]);
      if (k + 1 == c.secured) mark = output.held_mark();
    }
    output.secure(mark);
    for (int k = 0; k < c.overwritten; ++k) lines[k].assign(lines[k].size(), '?');
    int error = 0;
    ASSERT_TRUE(output.flush(pipe.ends[1], error));
    EXPECT_TRUE(pipe.drain() == expected);
  }
}

// A pipe of one page that the writer may not wait on takes a write in part, and then none.
TEST(LineOutput, AWriteThatStopsPartWayKeepsTheRestInOrder) {
  struct Case {
    const char* what;
    size_t buffered;  // bytes of 100-byte lines in the buffer
    int held;         // held lines of 300 bytes after them
  } cases[] = {
      {"stops in the buffered lines", 5000, 3},
      {"stops in a held line", 1000, 20},
      {"stops in the first held line, after the buffered ones", 4000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    const long page = ::fcntl(pipe.ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(page, 0);
    ::fcntl(pipe.ends[1], F_SETFL, O_NONBLOCK);
    LineOutput output;
    output.reset();
    output.start();
    std::string expected;
    for (const std::string& line : numbered_lines(static_cast<int>(c.buffered / 100), 100)) {
      buffer_line(output, line);
      expected += line;
    }
    const std::vector<std::string> held = numbered_lines(c.held, 300);
    for (const std::string& line : held) {
      output.hold(line);
      expected += line;
    }
    int error = 0;
    ASSERT_FALSE(output.flush(pipe.ends[1], error));
    EXPECT_EQ(error, EAGAIN);
    const std::string first = pipe.drain();
    ASSERT_EQ(first.size(), output.bytes_written());
    ASSERT_LT(first.size(), expected.size());
    EXPECT_TRUE(expected.compare(0, first.size(), first) == 0);
    EXPECT_EQ(output.whole_lines_end(), first.rfind('\n') + 1);
    // What was not written is all in the buffer now, nothing held.
    EXPECT_FALSE(output.empty());
    EXPECT_TRUE(output.has_room(1));
    EXPECT_EQ(output.held_mark(), static_cast<uint64_t>(c.held));
    ::fcntl(pipe.ends[1], F_SETPIPE_SZ, 1 << 20);
    ASSERT_TRUE(output.flush(pipe.ends[1], error));
    EXPECT_TRUE(first + pipe.drain() == expected);
  }
}

// A write interrupted by a signal once it has put a page into a full pipe returns the bytes it
// took, in the middle of a held line; the next one must go on from exactly there.
TEST(LineOutput, AWriteTakenInPartGoesOnFromWhereItStopped) {
  struct sigaction action = {};
  action.sa_handler = [](int) {};
  ::sigemptyset(&action.sa_mask);
  struct sigaction before;
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.ends[1], F_SETPIPE_SZ, 4096), 4096);
  LineOutput output;
  output.reset();
  output.start();
  std::string expected;
  for (const std::string& line : numbered_lines(10, 100)) {
    buffer_line(output, line);
    expected += line;
  }
  const std::vector<std::string> held = numbered_lines(10, 1000);
  for (const std::string& line : held) {
    output.hold(line);
    expected += line;
  }
  const pthread_t writer = ::pthread_self();
  std::string got;
  std::thread reader([&] {
    // The pipe full: the write has taken its first page, 96 bytes into the fourth held line,
    // and waits for room.
    int queued = 0;
    while (::ioctl(pipe.ends[0], FIONREAD, &queued) == 0 && queued < 4096) {
    }
    ::pthread_kill(writer, SIGUSR1);
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(pipe.ends[0], chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
  });
  int error = 0;
  const bool flushed = output.flush(pipe.ends[1], error);
  ::close(pipe.ends[1]);
  pipe.ends[1] = -1;
  reader.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(flushed) << error;
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(output.bytes_written(), expected.size());
}

}  // namespace
}  // namespace obr
