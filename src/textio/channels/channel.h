// A channel is a numbered handle of an open file: its descriptor, the full path that the
// diagnostics name, and the line buffer that reads or writes it. Every failure on a channel
// ends the run with its diagnostic, so none of these operations returns an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run_end/run_files.h"
#include "textio/channels/file_identity.h"
#include "textio/channels/line_block.h"
#include "textio/channels/line_input.h"
#include "textio/channels/line_output.h"

namespace obr {

class ChannelTable;

enum class Access : uint8_t { closed, read_write, read_only, write_only };

// A unit, with its number, path and line count, as the diagnostics name it.
class Channel final : public Unit {
 public:
  Channel(ChannelTable& table, int number);

  bool is_open() const { return access_ != Access::closed; }
  ChannelTable& table() const { return table_; }

  // Attaches an opened descriptor; the open itself is open_channel's (open_file.h).
  void attach(int fd, Access access, std::string path, FileIdentity identity = {});
  // The file open on the channel, as the system knows it.
  const FileIdentity& identity() const { return identity_; }
  // Names the file being opened, for a diagnostic of the open.
  void name_for_diagnostic(std::string path);

  // Input: the next line by the line model; false at the end of the file.
  bool next_line(std::string_view& line) {
    int error = 0;
    LineInput::Status status = input_.next_line(fd_, line, error);
    if (status == LineInput::Status::line) {
      ++line_number_;
      return true;
    }
    if (status == LineInput::Status::error) fail_read(error);
    return false;
  }

  // Input: the descriptor, for asking the system about the file.
  int descriptor() const { return fd_; }
  // Input: the bytes after the last line taken, so that a reader may recognise a line of a
  // form it knows there and take it with take_line without splitting it off first. The
  // `length` bytes taken must be one whole line with its line feed.
  std::string_view unread_input() const { return input_.unread(); }
  void take_line(size_t length) { take_lines(length, 1); }
  // Input: the place in the file of the first byte not yet taken as a line.
  uint64_t input_offset() const { return input_.offset_of_unread(); }
  // Input: reading goes on at `offset` of a regular file, after `lines` lines that were taken
  // elsewhere; a read whose bytes reach a failed read's place fails as that read did.
  void resume_input(uint64_t offset, int64_t lines, FailedRead failed = {});
  void take_lines(size_t length, int64_t lines) {
    input_.skip(length);
    line_number_ += lines;
  }

  // Output: room for a line of `length` characters and its terminator; end_line adds the
  // terminator after the characters written there.
  char* begin_line(size_t length) {
    const size_t line = length + LineBlock::TERMINATOR.size();
    if (!started_output_ || !output_.has_room(line)) make_room(line);
    return output_.tail();
  }
  void end_line(size_t length) {
    char* tail = output_.tail();
    std::memcpy(tail + length, LineBlock::TERMINATOR.data(), LineBlock::TERMINATOR.size());
    output_.commit(length + LineBlock::TERMINATOR.size());
    ++line_number_;
  }

  // Output: whole lines built elsewhere, `lines` of them, each with its terminator.
  void write_lines(std::string_view bytes, int64_t lines) {
    if (!started_output_ || !output_.has_room(bytes.size())) make_room(bytes.size());
    std::memcpy(output_.tail(), bytes.data(), bytes.size());
    output_.commit(bytes.size());
    line_number_ += lines;
  }

  // Output: the same, but written from where they are, with no copy, by the write that would
  // have written them from the buffer. The caller keeps `bytes` unchanged until it has
  // secured them (secure_held with a mark taken after them) or the file is closed.
  void hold_lines(std::string_view bytes, int64_t lines) {
    if (!started_output_ || !output_.can_hold(bytes.size())) make_room_to_hold(bytes.size());
    output_.hold(bytes);
    line_number_ += lines;
  }
  uint64_t held_mark() const { return output_.held_mark(); }
  void secure_held(uint64_t mark) { output_.secure(mark); }

  // Output: the cut that the first line makes, in steps, so that the cut itself can be made on
  // another thread while this one goes on: begin_cut refuses a file open for reading only, as
  // the first line would, and tells whether there is a cut to make (a check makes none);
  // cut_file cuts the file open on a descriptor, touching nothing else,
  // and returns 0 or the reason it failed; reserve_output takes the buffer for the lines; and
  // end_cut takes the cut's result, failing the run with a refused cut as the first line would.
  bool begin_cut();
  static int cut_file(int fd);
  void reserve_output();
  void end_cut(int reason);

  // Writes every buffered line to the file now.
  void flush();
  // Closes the file, keeping it; buffered lines are written first.
  void close();
  // Closes after a failure, with the buffered lines written or not; no further failure is
  // reported.
  void close_quietly(PendingOutput pending);

 private:
  [[noreturn]] void fail_read(int error);
  // Writes every buffered line; false with the reason when a write fails.
  bool write_buffered(int& error);
  void make_room(size_t length);
  void make_room_to_hold(size_t length);
  void start_output();

  ChannelTable& table_;
  int fd_ = -1;
  Access access_ = Access::closed;
  bool started_output_ = false;  // the first line has been asked for: the file was cut
  FileIdentity identity_;
  LineInput input_;
  LineOutput output_;
};

}  // namespace obr
