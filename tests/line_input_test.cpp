// The input line model: line feeds end lines, a carriage return directly before one is dropped
// (and kept anywhere else), the last line may lack its line feed, a line of the byte 0x1A
// ends the file, and lines have no length limit.
#include "textio/channels/line_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace obr
