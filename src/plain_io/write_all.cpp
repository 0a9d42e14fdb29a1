// One loop of write calls until the text is out or the system refuses it.
#include "plain_io/write_all.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace obr {

namespace {

// Writes as much of `text` as the system takes; `done` tells how much that was. Returns 0 or
// the error of the write that failed.
int write_part(int fd, std::string_view text, size_t& done) {
  done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// The file's offset stands just after the `done` bytes written (for a file opened to append
// too); the part of a line among them is taken off again. A cut that fails changes nothing of
// the failure, which is the write's.
void cut_to_whole_line(int fd, std::string_view written) {
  const size_t last_line_end = written.rfind('\n');
  const size_t whole = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
  struct stat status;
  if (whole == written.size() || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  const off_t cut = end - static_cast<off_t>(written.size() - whole);
  if (end < 0 || cut < 0) return;
  while (::ftruncate(fd, cut) != 0) {
    if (errno != EINTR) return;
  }
  (void)::lseek(fd, cut, SEEK_SET);
}

}  // namespace

bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  return write_part(fd, text, done) == 0;
}

int write_whole_lines(int fd, std::string_view text) {
  size_t done = 0;
  const int error = write_part(fd, text, done);
  if (error != 0) cut_to_whole_line(fd, text.substr(0, done));
  return error;
}

}  // namespace obr
