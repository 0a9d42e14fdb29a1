// Filling the gaps among the standard descriptors. The lowest free number is the one the
// system gives, so the gaps are filled in order from 0.
#include "run_end/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace obr {

namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A descriptor that takes the lowest free number: /dev/null, or else the read end of a pipe
// whose write end is closed, which reads as empty and refuses every write.
int open_placeholder() {
  for (;;) {
    const int fd = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (fd >= 0) return fd;
    if (errno != EINTR) break;
  }
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[1]);
  return ends[0];
}

}  // namespace

void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    const int placeholder = open_placeholder();
    // Every lower number is open, so the new descriptor is fd itself; anything else means the
    // system gave none, and the run goes on as it would have.
    if (placeholder != fd && placeholder >= 0) ::close(placeholder);
  }
}

}  // namespace obr
