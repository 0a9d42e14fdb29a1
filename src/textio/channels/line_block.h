// Lines formatted into memory rather than into a file, with the same begin_line/end_line
// calls as a channel, so that lines can be built away from the channel (on another thread)
// and handed to it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/channels/byte_buffer.h"

namespace obr {

class LineBlock {
 public:
  // What ends every line, here and on a channel.
  static constexpr std::string_view TERMINATOR = "\r\n";

  // Room for `size` bytes of lines, so that lines up to that much need no growing.
  void reserve(size_t size) { buffer_.reserve(size); }
  // Room for `size` bytes of lines at `memory`, which the caller owns and keeps while the block
  // is used; the block is emptied. Lines beyond it move the block to memory of its own.
  void borrow(char* memory, size_t size) {
    buffer_.borrow(memory, size);
    clear();
  }

  // Room for a line of `length` characters and its terminator.
  char* begin_line(size_t length) {
    const size_t line = length + TERMINATOR.size();
    if (used_ + line > buffer_.size()) buffer_.reserve(2 * (used_ + line));
    return buffer_.data() + used_;
  }
  void end_line(size_t length) {
    char* tail = buffer_.data() + used_;
    std::memcpy(tail + length, TERMINATOR.data(), TERMINATOR.size());
    used_ += length + TERMINATOR.size();
    ++lines_;
  }

  // Whole lines, each ending in TERMINATOR, built elsewhere.
  void append_lines(std::string_view bytes, int64_t count) {
    if (used_ + bytes.size() > buffer_.size()) buffer_.reserve(2 * (used_ + bytes.size()));
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    lines_ += count;
  }

  std::string_view bytes() const { return {buffer_.data(), used_}; }
  int64_t lines() const { return lines_; }
  void clear() {
    used_ = 0;
    lines_ = 0;
  }

 private:
  ByteBuffer buffer_;
  size_t used_ = 0;
  int64_t lines_ = 0;
};

}  // namespace obr
