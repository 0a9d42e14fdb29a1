// The summary through a buffer on the stack, written whenever it fills.
#include "batch/summary.h"

#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "plain_io/write_all.h"

namespace obr {

namespace {

// Counts the jobs left out and the jobs that failed, then sends its text through a fixed 4096-byte
// buffer to standard error. Longer text is cut into pieces, so the number and length of the
// directory names do not matter. A failed write is remembered while later text is still taken, and
// the last flush reports it.
class StackText {
 public:
  StackText& operator<<(std::string_view text) {
    while (!text.empty()) {
      // Flushes only when more text is waiting, so at least one byte is free below and each turn
      // of the loop shortens the text.
      if (used_ == sizeof buffer_) flush();
      const size_t part = std::min(text.size(), sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, text.data(), part);
      used_ += part;
      text.remove_prefix(part);
    }
    return *this;
  }
  StackText& operator<<(size_t value) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<size_t>(end.ptr - digits));
  }
  // False when a write failed.
  bool flush() {
    if (used_ > 0 && !write_all(STDERR_FILENO, std::string_view(buffer_, used_))) failed_ = true;
    used_ = 0;
    return !failed_;
  }

 private:
  char buffer_[4096];
  size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace

bool write_summary(const std::vector<std::string>& directories, const std::vector<JobEnd>& ends,
                   const char* not_run_reason) {
  size_t failures = 0;
  size_t not_run = 0;
  for (const JobEnd& end : ends) {
    if (end.not_run) {
      ++not_run;
    } else if (end.status != 0) {
      ++failures;
    }
  }
  StackText text;
  text << "obr: " << failures << " of " << ends.size() << " data sets failed"
       << (failures > 0 ? ":" : "");
  size_t listed = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    // `directories` is read at the same index, so it must hold a name for each entry of `ends`, in
    // the same order. Statuses 0, 29, 137 for a, b, c give " b (29), c (137)".
    if (ends[k].not_run || ends[k].status == 0) continue;
    text << (listed++ == 0 ? " " : ", ") << directories[k] << " ("
         << static_cast<size_t>(ends[k].status) << ")";
  }
  text << "\n";
  // With none left out, the reason alone: a count of 0 would read as if nothing had happened.
  if (not_run_reason != nullptr && not_run > 0) {
    text << "obr: " << not_run << " of " << ends.size() << " data sets not run: " << not_run_reason
         << "\n";
  } else if (not_run_reason != nullptr) {
    text << "obr: " << not_run_reason << "\n";
  }
  return text.flush();
}

}  // namespace obr
