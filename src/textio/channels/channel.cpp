// Reading and writing through a channel, with every failure turned into its diagnostic.
#include "textio/channels/channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_end/diagnostics.h"
#include "textio/channels/channel_table.h"

namespace obr {

Channel::Channel(ChannelTable& table, int number) : Unit(table, number), table_(table) {}

void Channel::attach(int fd, Access access, std::string path, FileIdentity identity) {
  fd_ = fd;
  identity_ = identity;
  access_ = access;
  path_ = std::move(path);
  started_output_ = false;
  line_number_ = 0;
  input_.reset();
  output_.reset();
}

void Channel::name_for_diagnostic(std::string path) {
  path_ = std::move(path);
  table_.note_opening(*this);
}

void Channel::fail_read(int error) {
  fail_run(*this, Diagnostic::read_error, error);
}

void Channel::resume_input(uint64_t offset, int64_t lines, FailedRead failed) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail_read(errno);
  input_.restart(offset, failed);
  line_number_ = lines;
}

bool Channel::begin_cut() {
  // A file that could only be opened for reading is not touched: its old content stays.
  if (access_ == Access::read_only) fail_run(*this, Diagnostic::read_only);
  // A check writes nothing: the lines are built and counted, and dropped.
  return table_.mode() != RunMode::check;
}

int Channel::cut_file(int fd) {
  // The first line cuts the file, so nothing of an older, longer file survives. A file that
  // cannot be cut (a character device, a pipe) is written all the same.
  for (;;) {
    if (::ftruncate(fd, 0) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EINVAL) return 0;
    return errno;
  }
}

void Channel::reserve_output() {
  output_.start();
}

void Channel::end_cut(int reason) {
  if (reason != 0) fail_run(*this, Diagnostic::write_error, reason);
  started_output_ = true;
}

void Channel::start_output() {
  const int reason = begin_cut() ? cut_file(fd_) : 0;
  if (reason == 0) reserve_output();
  end_cut(reason);
}

void Channel::make_room(size_t length) {
  if (!started_output_) start_output();
  if (!output_.has_room(length)) flush();
  output_.grow_for(length);
}

void Channel::make_room_to_hold(size_t length) {
  if (!started_output_) start_output();
  if (!output_.can_hold(length)) flush();
  if (!output_.can_hold(length)) output_.grow_for(length);
}

bool Channel::write_buffered(int& error) {
  if (output_.empty()) return true;
  if (table_.mode() == RunMode::check) {
    output_.discard();
    return true;
  }
  if (output_.flush(fd_, error)) return true;
  // A write that failed part-way may have left part of a line: the file is cut back to the end
  // of the last whole line. A file that cannot be cut (a device) is left as it is, and a cut
  // that fails changes nothing of the failure, which is the write's.
  if (output_.whole_lines_end() < output_.bytes_written()) {
    const off_t end = static_cast<off_t>(output_.whole_lines_end());
    while (::ftruncate(fd_, end) != 0 && errno == EINTR) {
    }
  }
  return false;
}

void Channel::flush() {
  int error = 0;
  if (!write_buffered(error)) fail_run(*this, Diagnostic::write_error, error);
}

void Channel::close() {
  if (access_ == Access::closed) return;
  flush();
  const bool was_output = started_output_;
  const int fd = fd_;
  fd_ = -1;
  access_ = Access::closed;
  // On Linux the descriptor is released even when close reports EINTR, so it is not retried.
  // A failed close of an output file may have lost data, so it is a write failure; an input
  // file has lost nothing.
  if (::close(fd) != 0 && errno != EINTR && was_output) {
    fail_run(*this, Diagnostic::write_error, errno);
  }
}

void Channel::close_quietly(PendingOutput pending) {
  if (access_ == Access::closed) return;
  int error = 0;
  if (pending == PendingOutput::write) write_buffered(error);
  output_.discard();
  ::close(fd_);
  fd_ = -1;
  access_ = Access::closed;
}

}  // namespace obr
