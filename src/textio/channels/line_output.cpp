// Writing the buffered and held lines with every partial write and interruption retried.
#include "textio/channels/line_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace obr {

namespace {

// Past `done` more bytes of the `count` pieces from `first` on: the first piece not written
// whole, with its written part cut off.
size_t skip_written(iovec* pieces, size_t count, size_t first, size_t done) {
  while (first < count && done >= pieces[first].iov_len) {
    done -= pieces[first].iov_len;
    ++first;
  }
  if (first < count) {
    pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
    pieces[first].iov_len -= done;
  }
  return first;
}

}  // namespace

void LineOutput::reset() {
  used_ = 0;
  held_.clear();
  held_bytes_ = 0;
  first_held_ = 0;
  written_ = 0;
  whole_lines_end_ = 0;
}

void LineOutput::start() {
  buffer_.reserve(CAPACITY);
  held_.reserve(MOST_HELD);
  pieces_.resize(MOST_HELD + 1);
}

void LineOutput::grow_for(size_t length) {
  buffer_.reserve(used_ + held_bytes_ + length);
}

void LineOutput::hold(std::string_view bytes) {
  if (bytes.empty()) return;  // a write of no bytes would look like a failed one
  if (held_.size() == MOST_HELD) copy_held(held_.size(), 0);
  held_.push_back({const_cast<char*>(bytes.data()), bytes.size()});
  held_bytes_ += bytes.size();
}

void LineOutput::secure(uint64_t mark) {
  if (mark > first_held_) copy_held(std::min<uint64_t>(mark - first_held_, held_.size()), 0);
}

void LineOutput::copy_held(size_t count, size_t skip) {
  for (size_t k = 0; k < count; ++k) {
    const size_t from = k == 0 ? skip : 0;
    const size_t length = held_[k].iov_len - from;
    std::memcpy(tail(), static_cast<const char*>(held_[k].iov_base) + from, length);
    used_ += length;
    held_bytes_ -= held_[k].iov_len;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(count));
  first_held_ += count;
}

void LineOutput::discard() {
  used_ = 0;
  first_held_ += held_.size();
  held_.clear();
  held_bytes_ = 0;
}

size_t LineOutput::fill_pieces() {
  size_t count = 0;
  if (used_ > 0) pieces_[count++] = {buffer_.data(), used_};
  for (const iovec& piece : held_) pieces_[count++] = piece;
  return count;
}

bool LineOutput::flush(int fd, int& errno_out) {
  const size_t count = fill_pieces();
  size_t first = 0;
  size_t done = 0;
  while (first < count) {
    // One call whatever the pieces, so that the same lines are written by the same calls
    // whether they were held or buffered.
    const ssize_t put = ::writev(fd, pieces_.data() + first, static_cast<int>(count - first));
    if (put > 0) {
      done += static_cast<size_t>(put);
      first = skip_written(pieces_.data(), count, first, static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    errno_out = (put < 0) ? errno : EIO;
    keep_unwritten(done);
    return false;
  }
  // The buffer and the held pieces hold whole lines only.
  written_ += done;
  whole_lines_end_ = written_;
  used_ = 0;
  first_held_ += held_.size();
  held_.clear();
  held_bytes_ = 0;
  return true;
}

void LineOutput::keep_unwritten(size_t done) {
  size_t offset = 0;
  const size_t count = fill_pieces();
  for (size_t k = 0; k < count; ++k) {
    const iovec& piece = pieces_[k];
    const size_t in_piece = std::min(piece.iov_len, done - std::min(done, offset));
    const void* feed = in_piece > 0 ? ::memrchr(piece.iov_base, '\n', in_piece) : nullptr;
    if (feed != nullptr) {
      const size_t feed_offset = static_cast<size_t>(static_cast<const char*>(feed) -
                                                     static_cast<const char*>(piece.iov_base));
      whole_lines_end_ = written_ + offset + feed_offset + 1;
    }
    offset += piece.iov_len;
  }
  written_ += done;
  // What was not written, in order, from the start of the buffer: the rest of the buffered
  // lines where it is, then the rest of the held pieces copied after it.
  const size_t buffered_done = std::min(done, used_);
  std::memmove(buffer_.data(), buffer_.data() + buffered_done, used_ - buffered_done);
  used_ -= buffered_done;
  size_t held_done = done - buffered_done;
  size_t whole = 0;
  while (whole < held_.size() && held_done >= held_[whole].iov_len) {
    held_done -= held_[whole].iov_len;
    held_bytes_ -= held_[whole].iov_len;
    ++whole;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(whole));
  first_held_ += whole;
  copy_held(held_.size(), held_done);
}

}  // namespace obr
