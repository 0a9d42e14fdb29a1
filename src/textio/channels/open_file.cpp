// The opening rules and the mapping of the operating system's reasons to diagnostics.
#include "textio/channels/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/full_path.h"

namespace obr {

namespace {

constexpr int COMMON_FLAGS = O_CLOEXEC | O_NOCTTY;

int open_retrying(const std::string& name, int flags) {
  for (;;) {
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool is_access_refusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

[[noreturn]] void fail_open(Channel& channel, int error) {
  OpenFailure failure = classify_open_error(error);
  fail_run(channel, failure.number, failure.describe ? error : 0);
}

// A FIFO ends for its reader when the last writer closes it, so an input FIFO is opened for
// reading only: a read-write open would hold a write end of its own, and the end would never
// come. Opened so, it waits for its first writer, as a FIFO does.
bool names_fifo(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool is_seekable(int fd) {
  return ::lseek(fd, 0, SEEK_CUR) >= 0 || errno != ESPIPE;
}

// The same for an input that turns out not to be seekable only once it is open (a FIFO put in
// place after the look, a terminal): it is opened again for reading only, and the read-write
// descriptor closed after that, so that what a writer has already put in it stays.
int reopen_for_reading(Channel& channel, const std::string& name, int read_write_fd) {
  const int fd = open_retrying(name, O_RDONLY | COMMON_FLAGS);
  const int error = errno;
  ::close(read_write_fd);
  if (fd < 0) fail_open(channel, error);
  return fd;
}

int open_for_reading(Channel& channel, const std::string& name) {
  const int fd = open_retrying(name, O_RDONLY | COMMON_FLAGS);
  if (fd < 0) fail_open(channel, errno);
  return fd;
}

// An output FIFO is opened for writing only: read-write, the run would be a reader of its own,
// so that what it wrote before a reader came would vanish at its close, and a reader that quits
// would leave it waiting for ever instead of failing its write. Opened so, it waits for a
// reader, as any writer of a FIFO does. A FIFO that may not be written is not read instead,
// which would wait for a writer: the refusal is the failure.
int open_for_writing(Channel& channel, const std::string& name) {
  const int fd = open_retrying(name, O_WRONLY | COMMON_FLAGS);
  if (fd < 0) fail_open(channel, errno);
  return fd;
}

// Read-write access, created when missing; read-only when read-write is refused.
int open_by_the_rules(Channel& channel, const std::string& name, Access& access) {
  access = Access::read_write;
  int fd = open_retrying(name, O_RDWR | O_CREAT | COMMON_FLAGS);
  if (fd < 0 && is_access_refusal(errno)) {
    const int refusal = errno;
    access = Access::read_only;
    fd = open_retrying(name, O_RDONLY | COMMON_FLAGS);
    // A file that could not be created is not there to read: the refusal is the reason.
    if (fd < 0) fail_open(channel, errno == ENOENT ? refusal : errno);
  } else if (fd < 0) {
    fail_open(channel, errno);
  }
  return fd;
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

OpenFailure classify_open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {Diagnostic::file_not_found, false};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return {Diagnostic::permission, false};
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return {Diagnostic::file_name, false};
    case ENXIO:
    case ENODEV:
      return {Diagnostic::no_device, false};
    case EMFILE:
    case ENFILE:
      return {Diagnostic::open_failure, false};
    default:
      return {Diagnostic::open_failure, true};
  }
}

namespace {

void open_named(Channel& channel, std::string_view composed_name,
                std::span<const FileIdentity> inputs) {
  TraceScope scope(channel.table().trace(), "open_file");
  scope.note("unit", channel.number());
  std::string_view name = trim_blanks(composed_name);
  channel.name_for_diagnostic(full_path(name));
  // The system call would stop at a NUL byte and open another file than the one named.
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    fail_run(channel, Diagnostic::file_name);
  }
  if (is_one_of(identity_of_name(name), inputs)) {
    fail_run_with_reason(channel, Diagnostic::open_failure, "the file is in use as an input");
  }
  const std::string c_name(name);
  // Channel 1 serves the input files, which the run never writes.
  const bool input = channel.number() == ChannelTable::INPUT_CHANNEL;
  Access access = Access::read_only;
  int fd = -1;
  if (names_fifo(c_name)) {
    access = input ? Access::read_only : Access::write_only;
    fd = input ? open_for_reading(channel, c_name) : open_for_writing(channel, c_name);
  } else {
    fd = open_by_the_rules(channel, c_name, access);
  }
  if (input && access == Access::read_write && !is_seekable(fd)) {
    fd = reopen_for_reading(channel, c_name, fd);
    access = Access::read_only;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    fail_open(channel, error);
  }
  // An output FIFO put in place after the look: opened again for writing only, once the
  // read-write descriptor is closed, so that the open waits for a reader.
  if (!input && access == Access::read_write && S_ISFIFO(status.st_mode)) {
    ::close(fd);
    fd = open_for_writing(channel, c_name);
    access = Access::write_only;
  }
  // Linux lets a directory be opened for reading; it is no file to read or write.
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    fail_run(channel, Diagnostic::permission);
  }
  channel.attach(fd, access, channel.path(), identity_of(status));
}

}  // namespace

void open_channel(Channel& channel, std::string_view composed_name) {
  open_named(channel, composed_name, {});
}

void open_output_channel(Channel& channel, std::string_view composed_name,
                         std::span<const FileIdentity> inputs) {
  open_named(channel, composed_name, inputs);
}

}  // namespace obr
