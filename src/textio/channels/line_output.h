// Buffered writing of whole lines to an output file, from its start. The buffer is flushed
// only at line boundaries; a write that fails part-way may still leave part of a line on the
// file, so the end of the last whole line written is kept for cutting the file back to it.
// Lines may also be held where the caller built them: they count against the buffer's room
// as if they were in it, so the writes are the same, but go out from where they are.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "textio/channels/byte_buffer.h"

namespace obr {

class LineOutput {
 public:
  static constexpr size_t CAPACITY = size_t{1} << 20;
  // The most pieces held at once; beyond, they are copied into the buffer.
  static constexpr size_t MOST_HELD = 256;

  void reset();
  // Takes the buffer's memory, when the first line is written: an input file needs none.
  void start();
  // Room for `length` bytes at the end of the buffer; the caller flushes first when
  // has_room(length) is false. Held lines come before anything added to the buffer, so while
  // lines are held the buffer has no room.
  bool has_room(size_t length) const { return held_.empty() && used_ + length <= buffer_.size(); }
  void grow_for(size_t length);
  char* tail() { return buffer_.data() + used_; }
  void commit(size_t length) { used_ += length; }

  // Whole lines in the caller's memory, written after those buffered and held before them;
  // the caller flushes first when can_hold(length) is false, and keeps the bytes unchanged
  // until they are written or secured.
  bool can_hold(size_t length) const { return used_ + held_bytes_ + length <= buffer_.size(); }
  void hold(std::string_view bytes);
  // The pieces held so far, counted over the output's life: a mark for secure().
  uint64_t held_mark() const { return first_held_ + held_.size(); }
  // Copies the pieces held before `mark` that are not yet written into the buffer, so that
  // their memory may change; nothing is written.
  void secure(uint64_t mark);

  bool empty() const { return used_ == 0 && held_.empty(); }
  void discard();
  // Writes the buffered and held lines to fd. On error returns false with errno_out set; the
  // lines not yet written are then in the buffer, none held.
  bool flush(int fd, int& errno_out);
  // The bytes written to fd since reset(), and the end of the last whole line among them.
  uint64_t bytes_written() const { return written_; }
  uint64_t whole_lines_end() const { return whole_lines_end_; }

 private:
  // The pieces to write into pieces_: the buffered lines, then the held ones; their count.
  size_t fill_pieces();
  // Moves the first `count` held pieces, from `skip` bytes into them, to the buffer's end.
  void copy_held(size_t count, size_t skip);
  // After a failed write of the first `done` bytes of the pieces: the end of the last whole
  // line written, and what was not written moved into the buffer.
  void keep_unwritten(size_t done);

  ByteBuffer buffer_;
  size_t used_ = 0;
  std::vector<iovec> held_;  // at most MOST_HELD, reserved at the start
  // For the writes, taken with the buffer so that they allocate nothing: a failed one may be
  // the one that a refusal of memory then has to write out.
  std::vector<iovec> pieces_;
  size_t held_bytes_ = 0;
  uint64_t first_held_ = 0;  // the count of pieces held before held_[0]
  uint64_t written_ = 0;
  uint64_t whole_lines_end_ = 0;
};

}  // namespace obr
