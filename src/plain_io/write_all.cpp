// One loop of write calls until the text is out or the system refuses it.
#include "plain_io/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace obr {

bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace obr
