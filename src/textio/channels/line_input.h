// Buffered reading of an input file as lines: a line feed ends a line, a carriage return
// directly before it is dropped (and kept anywhere else, also as the last byte of a file that
// lacks its final line feed), a last line without a line feed is a line, and a line that is
// the single byte 0x1A ends the file. Lines may be of any length; the buffer grows to hold one.
// At least LINE_SLACK readable bytes follow the end of every line returned, so that scanners
// may load whole words past it (and ignore what they find there). The file is read into two
// buffers in turn: only the bytes of a line that crosses the end of one are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/channels/byte_buffer.h"

namespace obr {

inline constexpr size_t LINE_SLACK = 64;

// A read of a file's bytes from `offset` on that failed with `error` (0: none).
struct FailedRead {
  uint64_t offset = 0;
  int error = 0;
};

class LineInput {
 public:
  enum class Status { line, end_of_file, error };

  // Forgets what was read from the previous file.
  void reset();
  // Forgets what was read, for reading on from `offset`, where the caller has set the file's
  // position. When `failed_from` holds an error, a read made elsewhere failed there: each read
  // stops short of its place, and a read from there on fails with that error (so the lines
  // before it are read as ever, and the one that it cuts is the failure's).
  void restart(uint64_t offset, FailedRead failed_from = {});
  // The place in the file of the first byte not yet taken as a line.
  uint64_t offset_of_unread() const { return buffer_offset_ + begin_; }
  // Takes the next line from the file open on fd. The view stays valid until the next call.
  // On error, errno_out holds the operating system's error code.
  Status next_line(int fd, std::string_view& line, int& errno_out);

  // The bytes read but not yet taken as lines (none after the 0x1A line), followed by at
  // least LINE_SLACK readable bytes; skip(n) takes the first n of them, which must be whole
  // lines with their line feeds.
  std::string_view unread() const {
    return stopped_ ? std::string_view()
                    : std::string_view(buffers_[current_].data() + begin_, end_ - begin_);
  }
  void skip(size_t bytes) { begin_ += bytes; }

 private:
  // As large as ever: every read asks for as many bytes as it did with one buffer, so that a
  // read that fails fails at the same line.
  static constexpr size_t INITIAL_CAPACITY = size_t{1} << 18;

  // How the line in hand ends: with a line feed, or with the end of the file.
  enum class LineEnd { feed, end_of_file };
  Status take_line(const char* start, size_t length, LineEnd end, std::string_view& line);
  bool fill(int fd, int& errno_out);

  ByteBuffer buffers_[2];       // each: room for the file's bytes, then the slack
  unsigned current_ = 0;        // the buffer read from
  size_t begin_ = 0;            // first unread byte
  size_t end_ = 0;              // end of the bytes read so far
  uint64_t buffer_offset_ = 0;  // the place in the file of the current buffer's first byte
  FailedRead failed_from_;
  bool at_end_ = false;
  bool stopped_ = false;  // the 0x1A line was met
};

}  // namespace obr
