// Line splitting over two large read buffers: memchr finds each line feed, and only the
// bytes of a line that crosses the end of one buffer are copied to the other.
#include "textio/channels/line_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obr {

void LineInput::reset() {
  buffers_[0].reserve(INITIAL_CAPACITY + LINE_SLACK);
  current_ = 0;
  begin_ = 0;
  end_ = 0;
  at_end_ = false;
  stopped_ = false;
  buffer_offset_ = 0;
  failed_from_ = {};
}

void LineInput::restart(uint64_t offset, FailedRead failed_from) {
  reset();
  buffer_offset_ = offset;
  failed_from_ = failed_from;
}

LineInput::Status LineInput::take_line(const char* start, size_t length, LineEnd end,
                                       std::string_view& line) {
  // A carriage return belongs to the line end only directly before a line feed: at the end of
  // a last line without one it is an ordinary character.
  if (end == LineEnd::feed && length > 0 && start[length - 1] == '\r') --length;
  if (length == 1 && start[0] == '\x1a') {
    stopped_ = true;
    return Status::end_of_file;
  }
  line = std::string_view(start, length);
  return Status::line;
}

bool LineInput::fill(int fd, int& errno_out) {
  const size_t unread = end_ - begin_;
  ByteBuffer& from = buffers_[current_];
  ByteBuffer& to = buffers_[current_ ^ 1];
  // A line that fills a whole buffer gets one twice as large.
  const size_t from_capacity = from.size() - LINE_SLACK;
  const size_t capacity = unread == from_capacity ? 2 * from_capacity : from_capacity;
  to.reserve(capacity + LINE_SLACK);
  if (unread > 0) std::memcpy(to.data(), from.data() + begin_, unread);
  current_ ^= 1;
  buffer_offset_ += begin_;
  begin_ = 0;
  end_ = unread;
  size_t wanted = capacity - end_;
  if (failed_from_.error != 0) {
    const uint64_t next = buffer_offset_ + end_;
    if (next >= failed_from_.offset) {
      errno_out = failed_from_.error;
      return false;
    }
    if (failed_from_.offset - next < wanted)
      wanted = static_cast<size_t>(failed_from_.offset - next);
  }
  for (;;) {
    ssize_t got = ::read(fd, to.data() + end_, wanted);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      // What scanners load past the last line is then defined, if meaningless.
      std::memset(to.data() + end_, 0, LINE_SLACK);
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return true;
    }
    if (errno != EINTR) {
      errno_out = errno;
      return false;
    }
  }
}

LineInput::Status LineInput::next_line(int fd, std::string_view& line, int& errno_out) {
  size_t searched = 0;  // bytes of the unread part already known to hold no line feed
  for (;;) {
    if (stopped_) return Status::end_of_file;
    const char* start = buffers_[current_].data() + begin_;
    size_t unread = end_ - begin_;
    const void* feed = std::memchr(start + searched, '\n', unread - searched);
    if (feed != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
      begin_ += length + 1;
      return take_line(start, length, LineEnd::feed, line);
    }
    if (at_end_) {
      if (unread == 0) return Status::end_of_file;
      begin_ = end_;
      return take_line(start, unread, LineEnd::end_of_file, line);
    }
    searched = unread;
    if (!fill(fd, errno_out)) return Status::error;
  }
}

}  // namespace obr
