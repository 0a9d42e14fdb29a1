// Lines built in a block of memory lent by its caller: they are written in place there, a
// block moved keeps writing there, and lines that outgrow it move the block to memory of its
// own with every line kept in order.
#include "textio/channels/line_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace obr {
namespace {

void add_line(LineBlock& block, const std::string& text) {
  std::memcpy(block.begin_line(text.size()), text.data(), text.size());
  block.end_line(text.size());
}

TEST(LineBlock, LinesGoIntoLentMemoryUntilTheyOutgrowIt) {
  std::array<char, 32> lent;
  lent.fill('.');
  LineBlock first;
  first.borrow(lent.data(), lent.size());
  add_line(first, "one");
  first.append_lines("two\r\nthree\r\n", 2);
  EXPECT_EQ(first.bytes().data(), lent.data());
  EXPECT_EQ(std::string(lent.data(), 17), "one\r\ntwo\r\nthree\r\n");

  // Moved, the block writes on in the same memory.
  LineBlock block = std::move(first);
  add_line(block, "four");
  EXPECT_EQ(block.bytes().data(), lent.data());
  EXPECT_EQ(block.bytes(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(block.lines(), 4);

  // 23 bytes held: a line of 12 does not fit in the 32 lent.
  add_line(block, "five-and-six");
  EXPECT_NE(block.bytes().data(), lent.data());
  EXPECT_EQ(block.bytes(), "one\r\ntwo\r\nthree\r\nfour\r\nfive-and-six\r\n");
  EXPECT_EQ(block.lines(), 5);
  block.append_lines(std::string(100, 'x') + "\r\n", 1);
  EXPECT_EQ(block.bytes().size(), 37u + 102u);
  EXPECT_EQ(block.lines(), 6);
  // The lent memory was left as it was when the block moved out of it.
  EXPECT_EQ(std::string(lent.data(), lent.size()), "one\r\ntwo\r\nthree\r\nfour\r\n.........");

  // Lent again, the block starts empty there.
  block.borrow(lent.data(), lent.size());
  EXPECT_EQ(block.lines(), 0);
  add_line(block, "again");
  EXPECT_EQ(block.bytes().data(), lent.data());
  EXPECT_EQ(block.bytes(), "again\r\n");
}

}  // namespace
}  // namespace obr
