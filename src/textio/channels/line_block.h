// Lines formatted into memory rather than into a file, with the same begin_line/end_line
// calls as a channel, so that lines can be built away from the channel (on another thread)
// and handed to it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/channels/byte_buffer.h"

namespace obr {

class LineBlock {
 public:
  // Room for `size` bytes of lines, so that lines up to that much need no growing.
  void reserve(size_t size) { buffer_.reserve(size); }

  // Room for a line of `length` characters and its terminator.
  char* begin_line(size_t length) {
    if (used_ + length + 2 > buffer_.size()) buffer_.reserve(2 * (used_ + length + 2));
    return buffer_.data() + used_;
  }
  void end_line(size_t length) {
    char* tail = buffer_.data() + used_;
    tail[length] = '\r';
    tail[length + 1] = '\n';
    used_ += length + 2;
    ++lines_;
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
