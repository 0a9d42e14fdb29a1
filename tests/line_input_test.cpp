// The input line model: line feeds end lines, a carriage return directly before one is dropped
// (and kept anywhere else), the last line may lack its line feed, a line of the byte 0x1A
// ends the file, and lines have no length limit.
#include "textio/channels/line_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace obr {
namespace {

std::vector<std::string> lines_of(const std::string& content) {
  testing::WorkDir dir;
  dir.write("f", content);
  int fd = ::open(dir.file("f").c_str(), O_RDONLY);
  LineInput input;
  input.reset();
  std::vector<std::string> lines;
  std::string_view line;
  int error = 0;
  while (input.next_line(fd, line, error) == LineInput::Status::line) lines.emplace_back(line);
  ::close(fd);
  return lines;
}

using L = std::vector<std::string>;

TEST(LineInput, SplitsByTheLineModel) {
  EXPECT_EQ(lines_of("a\nb\n"), (L{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\nb\r\n"), (L{"a", "b"}));
  EXPECT_EQ(lines_of("a\nb"), (L{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\rb\r\n"), (L{"a\r\rb"}));  // a carriage return elsewhere is kept
  EXPECT_EQ(lines_of("a\r\nb\r"), (L{"a", "b\r"}));  // also at the end of a file without LF
  EXPECT_EQ(lines_of("\r"), (L{"\r"}));
  EXPECT_EQ(lines_of("a\n\x1a\r"), (L{"a", "\x1a\r"}));  // so that is no end-of-file line
  EXPECT_EQ(lines_of("\n\n"), (L{"", ""}));
  EXPECT_EQ(lines_of(""), L{});
  EXPECT_EQ(lines_of("a\n\x1a\nb\n"), L{"a"});
  EXPECT_EQ(lines_of("a\n\x1a\r\nb\n"), L{"a"});
  EXPECT_EQ(lines_of("a\n\x1a"), L{"a"});
  EXPECT_EQ(lines_of("a\n\x1a\x1a\nb"), (L{"a", "\x1a\x1a", "b"}));
  EXPECT_EQ(lines_of(std::string("a\0b\n", 4)), L{std::string("a\0b", 3)});
}

TEST(LineInput, LinesLongerThanTheBufferAndAcrossRefills) {
  const std::string long_line(1500000, 'x');
  EXPECT_EQ(lines_of(long_line + "\nshort\n" + long_line), (L{long_line, "short", long_line}));
  std::string many;
  L expected;
  for (int k = 0; k < 100000; ++k) {
    expected.push_back(std::to_string(k * 7919));
    many += expected.back() + (k % 2 ? "\r\n" : "\n");
  }
  EXPECT_EQ(lines_of(many), expected);
}

// Reading on from a place in the file, as after records loaded elsewhere: the lines from there,
// and where a read made elsewhere failed, the lines before its place and then its error.
TEST(LineInput, ReadingOnFromAPlaceAndAFailedReadThere) {
  testing::WorkDir dir;
  std::string text = "header\n";
  for (int k = 0; k < 30000; ++k) text += std::to_string(k) + "\r\n";  // past one buffer
  dir.write("f", text);
  const int fd = ::open(dir.file("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    uint64_t from;
    FailedRead failed;
    std::string first;  // the first line read
    int lines;          // the lines read before the end or the failure
  };
  const uint64_t line_100 = text.find("\n100\r") + 1;
  const uint64_t line_20000 = text.find("\n20000\r") + 1;
  const Case cases[] = {
      {line_100, {}, "100", 30000 - 100},
      {line_100, {line_20000, EIO}, "100", 20000 - 100},      // the lines before its place
      {line_100, {line_20000 + 1, EIO}, "100", 20000 - 100},  // and not the line it cuts
      {line_100, {line_20000 - 1, EIO}, "100", 19999 - 100},  // which ends there
      {line_100, {line_100 - 5, EIO}, "", 0},                 // a place behind the start
      {line_100, {text.size(), EIO}, "100", 30000 - 100},     // a read at the end fails too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.failed.offset));
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(c.from), SEEK_SET), static_cast<off_t>(c.from));
    LineInput input;
    input.restart(c.from, c.failed);
    std::string_view line;
    int error = 0;
    int lines = 0;
    std::string first;
    uint64_t offset = c.from;
    LineInput::Status status;
    while ((status = input.next_line(fd, line, error)) == LineInput::Status::line) {
      if (lines++ == 0) first = line;
      offset = text.find('\n', offset) + 1;
      EXPECT_EQ(input.offset_of_unread(), offset);
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(lines, c.lines);
    const bool fails = c.failed.error != 0;
    EXPECT_EQ(status, fails ? LineInput::Status::error : LineInput::Status::end_of_file);
    EXPECT_EQ(error, fails ? EIO : 0);
  }
  ::close(fd);
}

}  // namespace
}  // namespace obr
