// Buffered writing of whole lines to an output file, from its start. The buffer is flushed
// only at line boundaries; a write that fails part-way may still leave part of a line on the
// file, so the end of the last whole line written is kept for cutting the file back to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/channels/byte_buffer.h"

namespace obr {

class LineOutput {
 public:
  static constexpr size_t CAPACITY = size_t{1} << 20;

  void reset();
  // Takes the buffer's memory, when the first line is written: an input file needs none.
  void start();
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
  // The bytes written to fd since reset(), and the end of the last whole line among them.
  uint64_t bytes_written() const { return written_; }
  uint64_t whole_lines_end() const { return whole_lines_end_; }

 private:
  ByteBuffer buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t whole_lines_end_ = 0;
};

}  // namespace obr
