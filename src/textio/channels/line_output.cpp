// Writing the buffered lines with every partial write and interruption retried.
#include "textio/channels/line_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obr {

void LineOutput::reset() {
  buffer_.reserve(CAPACITY);
  used_ = 0;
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
    std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
    used_ -= done;
    return false;
  }
  used_ = 0;
  return true;
}

}  // namespace obr
