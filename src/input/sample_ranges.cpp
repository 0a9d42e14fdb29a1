// Runs of plain sample lines, read again with pread and converted on the pool.
#include "input/sample_ranges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/diagnostics.h"
#include "textio/channels/line_input.h"
#include "textio/free_form/free_form.h"

namespace obr {

namespace {

// Runs to a batch of the pool: at full size, the samples of about a hundred records.
constexpr size_t BATCH = 128;
// Longer lines are converted at once, so that a helper's buffer stays small.
constexpr size_t MAX_LINE_READ_AGAIN = 256;

bool is_regular_file(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Reads exactly `bytes` bytes at `offset`; the errno of a failure, EIO for a file that ended.
int read_again(int fd, char* out, size_t bytes, uint64_t offset) {
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd, out + got, bytes - got, static_cast<off_t>(offset + got));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

SampleRanges::SampleRanges(Channel& channel, RecordStore& store, WorkerPool& pool)
    : channel_(channel),
      store_(store),
      rereadable_(is_regular_file(channel.descriptor())),
      pipeline_(pool, BATCH, Convert{channel.descriptor(), &store}, Check{&channel}) {}

void SampleRanges::take(int r, int j, std::string_view line) {
  const uint64_t offset = channel_.file_offset_of(line);
  const uint64_t next = channel_.file_offset_of_unread();
  if (!rereadable_ || next - offset > MAX_LINE_READ_AGAIN) {
    read_plain_reals(line, store_.samples[r][j]);
    return;
  }
  if (open_) {
    Range& run = pipeline_.next();
    // The next sample of the same record: a plain line is one whole read, so it follows the
    // run's last line directly in the file.
    if (run.r == r && run.first + run.count == j) {
      run.bytes = static_cast<size_t>(next - run.offset);
      ++run.count;
      return;
    }
    pipeline_.push();
  }
  pipeline_.next() = Range{offset, static_cast<size_t>(next - offset), r, j, 1, 0};
  open_ = true;
}

void SampleRanges::finish() {
  if (open_) pipeline_.push();
  open_ = false;
  pipeline_.finish();
}

// On a helper: the run's bytes again, split into lines as the channel split them.
void SampleRanges::Convert::operator()(Range& range) const {
  // On the stack: a helper allocates nothing, so no memory refusal can reach it here.
  char buffer[MAX_SAMPLES * MAX_LINE_READ_AGAIN + LINE_SLACK];
  range.error = read_again(fd, buffer, range.bytes, range.offset);
  if (range.error != 0) return;
  std::memset(buffer + range.bytes, 0, LINE_SLACK);
  const char* p = buffer;
  const char* const end = p + range.bytes;
  for (int k = 0; k < range.count; ++k) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = feed != nullptr ? feed : end;
    size_t length = static_cast<size_t>(line_end - p);
    if (length > 0 && p[length - 1] == '\r') --length;
    // Different bytes from those read before: the file changed under the run.
    if (p == end || !read_plain_reals({p, length}, store->samples[range.r][range.first + k])) {
      range.error = EIO;
      return;
    }
    p = feed != nullptr ? feed + 1 : end;
  }
  if (p != end) range.error = EIO;
}

void SampleRanges::Check::operator()(const Range& range) const {
  if (range.error != 0) fail_run(*channel, Diagnostic::read_error, range.error);
}

}  // namespace obr
