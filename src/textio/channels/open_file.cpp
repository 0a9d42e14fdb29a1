// The opening rules and the mapping of the operating system's reasons to diagnostics.
#include "textio/channels/open_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// A check foretells the open by the rules from the file as it is, without creating it and
// without opening it for writing.

// The directory in which a file of this name is created.
std::string directory_of(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// What the creating open of a missing file meets: 0 when it would create the file, else the
// reason it fails with. A symbolic link that leads nowhere is followed to the file it names,
// which the open would create.
int creation_error(std::string name) {
  for (int links = 0;; ++links) {
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    if (links == 40) return ELOOP;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
    const std::string text(target, static_cast<size_t>(length));
    name =
        text.front() == '/' || directory_of(name) == "." ? text : directory_of(name) + "/" + text;
  }
  const std::string directory = directory_of(name);
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  // A file system with no inode left refuses every new file. (One that counts no inodes
  // says it has none at all; a quota is not looked at.)
  struct statvfs space;
  if (::statvfs(directory.c_str(), &space) == 0 && space.f_files != 0 &&
      (::geteuid() == 0 ? space.f_ffree : space.f_favail) == 0) {
    return ENOSPC;
  }
  return 0;
}

// The reason the open by the rules fails, as open_by_the_rules would meet it; 0 when it
// succeeds, with `access` and whether the file would be `created`.
int foretold_open_error(const std::string& name, bool input, Access& access, bool& created) {
  access = Access::read_write;
  created = false;
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) {
    int error = errno;
    if (error == ENOENT) error = creation_error(name);
    if (error == 0) created = true;
    return error;
  }
  // An input FIFO is opened for reading only, an output FIFO for writing only; a directory
  // cannot be opened read-write.
  if (S_ISFIFO(status.st_mode)) {
    if (input) return 0;
    access = Access::write_only;
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (S_ISSOCK(status.st_mode)) return ENXIO;
  if (::faccessat(AT_FDCWD, name.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return 0;
  const int refusal = errno;
  if (!is_access_refusal(refusal)) return refusal;
  access = Access::read_only;
  if (::faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

// The check's open: a descriptor is taken first, as the open takes one before it looks at the
// name, so that a full table of descriptors fails here too. An input is then opened for
// reading; one that the run would create is read as the empty file it would be. The output
// keeps the descriptor taken, which is no file: nothing is ever written to it.
int open_for_check(Channel& channel, const std::string& name, bool input, Access& access) {
  const int held = open_retrying("/", O_PATH | O_DIRECTORY | COMMON_FLAGS);
  if (held < 0) fail_open(channel, errno);
  bool created = false;
  const int error = foretold_open_error(name, input, access, created);
  if (error != 0) {
    ::close(held);
    fail_open(channel, error);
  }
  if (!input) return held;
  ::close(held);
  access = Access::read_only;  // an input is only read
  const int fd = created ? ::memfd_create("obr-empty-input", MFD_CLOEXEC)
                         : open_retrying(name, O_RDONLY | COMMON_FLAGS);
  if (fd < 0) fail_open(channel, errno);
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

// How a file is opened: by the rules of the run, or for reading only, never created.
enum class OpenRule : uint8_t { the_run_s, reading_only };

void open_named(Channel& channel, std::string_view composed_name,
                std::span<const FileIdentity> inputs, OpenRule rule) {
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
  if (rule == OpenRule::reading_only) {
    fd = open_for_reading(channel, c_name);
  } else if (channel.table().mode() == RunMode::check) {
    fd = open_for_check(channel, c_name, input, access);
  } else if (names_fifo(c_name)) {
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
  // Linux lets a directory be opened for reading; it is no file to read or write. (The
  // check's output descriptor is the root directory's: its output was looked at already.)
  if (S_ISDIR(status.st_mode) && (input || channel.table().mode() == RunMode::write)) {
    ::close(fd);
    fail_run(channel, Diagnostic::permission);
  }
  channel.attach(fd, access, channel.path(), identity_of(status));
}

}  // namespace

void open_channel(Channel& channel, std::string_view composed_name) {
  open_named(channel, composed_name, {}, OpenRule::the_run_s);
}

void open_channel_for_reading(Channel& channel, std::string_view composed_name) {
  open_named(channel, composed_name, {}, OpenRule::reading_only);
}

void open_output_channel(Channel& channel, std::string_view composed_name,
                         std::span<const FileIdentity> inputs) {
  open_named(channel, composed_name, inputs, OpenRule::the_run_s);
}

}  // namespace obr
