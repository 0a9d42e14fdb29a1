// Line splitting over a large read buffer: memchr finds each line feed, and bytes are moved
// only when a line crosses the end of the buffer.
#include "textio/channels/line_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obr {

void LineInput::reset() {
  buffer_.reserve(INITIAL_CAPACITY + LINE_SLACK);
  begin_ = 0;
  end_ = 0;
  at_end_ = false;
  stopped_ = false;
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
  size_t unread = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
    begin_ = 0;
    end_ = unread;
  }
  if (end_ == capacity()) buffer_.reserve(capacity() * 2 + LINE_SLACK);
  for (;;) {
    ssize_t got = ::read(fd, buffer_.data() + end_, capacity() - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      // What scanners load past the last line is then defined, if meaningless.
      std::memset(buffer_.data() + end_, 0, LINE_SLACK);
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
    const char* start = buffer_.data() + begin_;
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
