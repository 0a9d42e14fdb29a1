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

void open_channel(Channel& channel, std::string_view composed_name) {
  TraceScope scope(channel.table().trace(), "open_file");
  scope.note("unit", channel.number());
  std::string_view name = trim_blanks(composed_name);
  channel.name_for_diagnostic(full_path(name));
  // The system call would stop at a NUL byte and open another file than the one named.
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    fail_run(channel, Diagnostic::file_name);
  }
  const std::string c_name(name);
  const int common = O_CLOEXEC | O_NOCTTY;
  Access access = Access::read_write;
  int fd = open_retrying(c_name, O_RDWR | O_CREAT | common);
  if (fd < 0 && is_access_refusal(errno)) {
    const int refusal = errno;
    access = Access::read_only;
    fd = open_retrying(c_name, O_RDONLY | common);
    // A file that could not be created is not there to read: the refusal is the reason.
    if (fd < 0) fail_open(channel, errno == ENOENT ? refusal : errno);
  } else if (fd < 0) {
    fail_open(channel, errno);
  }
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    fail_open(channel, error);
  }
  // Linux lets a directory be opened for reading; it is no file to read or write.
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    fail_run(channel, Diagnostic::permission);
  }
  channel.attach(fd, access, channel.path());
}

}  // namespace obr
