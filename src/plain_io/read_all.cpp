// One loop of read calls until the end of the file or a failure.
#include "plain_io/read_all.h"

#include <unistd.h>

#include <cerrno>

namespace obr {

bool read_all(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

}  // namespace obr
