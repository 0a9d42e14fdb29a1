// Writing the buffered lines with every partial write and interruption retried.
#include "textio/channels/line_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obr {

void LineOutput::reset() {
  used_ = 0;
  written_ = 0;
  whole_lines_end_ = 0;
}

void LineOutput::start() {
  buffer_.reserve(CAPACITY);
}

void LineOutput::grow_for(size_t length) {
  buffer_.reserve(used_ + length);
}

bool LineOutput::flush(int fd, int& errno_out) {
  size_t done = 0;
  while (done < used_) {
    ssize_t put = ::write(fd, buffer_.data() + done, used_ - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    errno_out = (put < 0) ? errno : EIO;
    const void* last_feed = ::memrchr(buffer_.data(), '\n', done);
    if (last_feed != nullptr) {
      whole_lines_end_ =
          written_ + static_cast<size_t>(static_cast<const char*>(last_feed) - buffer_.data()) + 1;
    }
    written_ += done;
    std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
    used_ -= done;
    return false;
  }
  // The buffer holds whole lines only.
  written_ += used_;
  whole_lines_end_ = written_;
  used_ = 0;
  return true;
}

}  // namespace obr
