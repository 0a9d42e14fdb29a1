// Line splitting over a large read buffer: memchr finds each line feed, and bytes are moved
// only when a line crosses the end of the buffer: within the buffer when no keeper holds its
// lines, and into the other buffer when one does.
#include "textio/channels/line_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obr {

void LineInput::reset() {
  current_ = 0;
  current().reserve(INITIAL_CAPACITY + LINE_SLACK);
  keeper_ = nullptr;
  begin_ = 0;
  end_ = 0;
  at_end_ = false;
  stopped_ = false;
}

void LineInput::keep_blocks(BlockKeeper* keeper) {
  keeper_ = keeper;
  if (keeper != nullptr) current().reserve(KEPT_BLOCK_CAPACITY + LINE_SLACK);
}

LineInput::Status LineInput::take_line(const char* start, size_t length, bool fed,
                                       std::string_view& line) {
  // A carriage return belongs to the line end only directly before a line feed: at the end of
  // a last line without one it is an ordinary character.
  if (fed && length > 0 && start[length - 1] == '\r') --length;
  if (length == 1 && start[0] == '\x1a') {
    stopped_ = true;
    return Status::end_of_file;
  }
  line = std::string_view(start, length);
  return Status::line;
}

// Makes room after the unread bytes, which then start the current buffer.
void LineInput::move_unread() {
  const size_t unread = end_ - begin_;
  // A line as long as the whole buffer: the buffer grows.
  const size_t size = unread == capacity() ? capacity() * 2 + LINE_SLACK : current().size();
  if (keeper_ == nullptr) {
    std::memmove(current().data(), current().data() + begin_, unread);
    current().reserve(size);
  } else {
    keeper_->leaving_block();
    ByteBuffer& from = current();
    ByteBuffer& to = buffers_[current_ ^ 1];
    to.reserve(size);
    std::memcpy(to.data(), from.data() + begin_, unread);
    current_ ^= 1;
  }
  begin_ = 0;
  end_ = unread;
}

bool LineInput::fill(int fd, int& errno_out) {
  // The bytes already in the buffer stay where they are while there is room after them.
  if (end_ == capacity()) move_unread();
  for (;;) {
    ssize_t got = ::read(fd, current().data() + end_, capacity() - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      // What scanners load past the last line is then defined, if meaningless.
      std::memset(current().data() + end_, 0, LINE_SLACK);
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
    const char* start = current().data() + begin_;
    size_t unread = end_ - begin_;
    const void* feed = std::memchr(start + searched, '\n', unread - searched);
    if (feed != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
      begin_ += length + 1;
      return take_line(start, length, true, line);
    }
    if (at_end_) {
      if (unread == 0) return Status::end_of_file;
      begin_ = end_;
      return take_line(start, unread, false, line);
    }
    searched = unread;
    if (!fill(fd, errno_out)) return Status::error;
  }
}

}  // namespace obr
