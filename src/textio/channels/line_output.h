// Buffered writing of whole lines to an output file. The buffer is flushed only at line
// boundaries, so a file that a failed write cut short still ends with a complete line.
#pragma once

#include <cstddef>

#include "textio/channels/byte_buffer.h"

namespace obr {

class LineOutput {
 public:
  static constexpr size_t CAPACITY = size_t{1} << 20;

  void reset();
  // Room for `length` bytes at the end of the buffer; the caller flushes first when
  // has_room(length) is false.
  bool has_room(size_t length) const { return used_ + length <= buffer_.size(); }
  void grow_for(size_t length);
  char* tail() { return buffer_.data() + used_; }
  void commit(size_t length) { used_ += length; }
  bool empty() const { return used_ == 0; }
  void discard() { used_ = 0; }
  // Writes the buffered lines to fd. On error returns false with errno_out set; the lines
  // not yet written stay in the buffer.
  bool flush(int fd, int& errno_out);

 private:
  ByteBuffer buffer_;
  size_t used_ = 0;
};

}  // namespace obr
