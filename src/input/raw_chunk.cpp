// A chunk of the raw record file: read with pread, its first record found, its common records
// parsed, and their thousandths written over the bytes already parsed.
#include "input/raw_chunk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "store/record_store.h"
#include "textio/free_form/plain_value.h"
#include "textio/free_form/sample_columns.h"

namespace obr {

namespace {

constexpr size_t THOUSANDTHS_BYTES = sizeof(RecordStore::SampleThousandths);

// The bytes of the sample line in columns at p, line end included, or 0.
size_t columns_line(const char* p, const char* end) {
  return sample_columns_length(std::string_view(p, static_cast<size_t>(end - p)));
}

// A header line of eight plain integers at p, separated and perhaps surrounded by blanks, ending
// in LF or CR LF: the line that the free-form read of eight integers takes as exactly these
// values, and that carries no other. Returns the place after its line feed, or null.
const char* header_line(const char* p, const char* end, int32_t* values) {
  const size_t most = std::min(static_cast<size_t>(end - p), RawChunk::HEADER_LINE_BYTES);
  const char* feed = static_cast<const char*>(std::memchr(p, '\n', most));
  if (feed == nullptr) return nullptr;
  const char* stop = feed > p && feed[-1] == '\r' ? feed - 1 : feed;
  for (int k = 0; k < 8; ++k) {
    while (p < stop && *p == ' ') ++p;
    const char* value = p;
    while (p < stop && *p != ' ') ++p;
    if (p == value || !plain_integer(value, static_cast<size_t>(p - value), values[k])) {
      return nullptr;
    }
  }
  while (p < stop && *p == ' ') ++p;
  return p == stop ? feed + 1 : nullptr;
}

// The end of the line at p with its line feed, or null when the bytes end before it.
const char* line_end(const char* p, const char* end) {
  const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  return feed != nullptr ? feed + 1 : nullptr;
}

// The first line that starts in [from, to) as a record's first header line would: a header line
// followed by a header line and a sample line in columns (a record with samples), or a header
// line right after a sample line in columns (the record after one with samples). The line that
// `bytes` begins in is not known to be whole, so it is no sample line.
const char* first_record_start(const char* bytes, const char* from, const char* to,
                               const char* end) {
  int32_t values[8];
  bool after_columns = false;
  for (const char* p = line_end(bytes, end); p != nullptr && p < to;) {
    const size_t columns = columns_line(p, end);
    if (columns != 0) {
      after_columns = true;
      p += columns;
      continue;
    }
    const char* second = header_line(p, end, values);
    if (second != nullptr && p >= from) {
      if (after_columns) return p;
      const char* third = header_line(second, end, values);
      if (third != nullptr && columns_line(third, end) != 0) return p;
    }
    after_columns = false;
    p = line_end(p, end);
  }
  return nullptr;
}

// Where chunk k's bytes begin in the file: a little before the chunk, for the line before it.
uint64_t read_base(const ChunkPlan& plan, uint64_t k) {
  const uint64_t begin = plan.begin(k);
  return begin == plan.records_begin ? begin
                                     : begin - std::min<uint64_t>(RawChunk::BACK_BYTES, begin);
}

// The bytes read for chunk k: no more than the file holds (and the extension past it, where a
// file that grew since is read as far as a chunk that ends later would read it), so that a
// chunk far larger than the file takes no more memory than the file.
size_t bytes_wanted(const ChunkPlan& plan, uint64_t k) {
  const uint64_t begin = plan.begin(k);
  return static_cast<size_t>(std::min(plan.end(k), std::max(plan.file_bytes, begin)) +
                             RawChunk::EXTENSION_BYTES - read_base(plan, k));
}

}  // namespace

size_t RawChunk::bytes_for(const ChunkPlan& plan, uint64_t first, uint64_t step) {
  size_t most = 0;
  for (uint64_t k = first; k < plan.end_chunk(); k += step)
    most = std::max(most, bytes_wanted(plan, k));
  return most == 0 ? 0 : most + LINE_SLACK;
}

void RawChunk::reserve(const ChunkPlan& plan, uint64_t first, uint64_t step, char* bytes) {
  const size_t size = bytes_for(plan, first, step);
  if (size == 0) return;
  if (bytes != nullptr) {
    bytes_.borrow(bytes, size);
  } else {
    bytes_.reserve(size);
  }
  // A record of full size takes about 4.7 KB; smaller ones make the list grow on the helper.
  headers_.reserve(size / 2048 + 16);
}

void RawChunk::load(int fd, const ChunkPlan& plan, uint64_t k) {
  const uint64_t begin = plan.begin(k);
  const uint64_t end = plan.end(k);
  const bool known_start = begin == plan.records_begin;
  const uint64_t base = read_base(plan, k);
  const size_t wanted = bytes_wanted(plan, k);
  bytes_.reserve(wanted + LINE_SLACK);
  size_t got = 0;
  read_error_ = 0;
  while (got < wanted) {
    const ssize_t n =
        ::pread(fd, bytes_.data() + got, wanted - got, static_cast<off_t>(base + got));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_error_ = errno;
      failed_offset_ = base + got;
      headers_.clear();
      has_start_ = false;
      complete_ = false;
      return;
    }
  }
  // What the scanners load past the last byte is then defined, if meaningless.
  std::memset(bytes_.data() + got, 0, LINE_SLACK);
  parse(bytes_.data(), got, base, begin, end, known_start);
}

void RawChunk::parse(char* bytes, size_t size, uint64_t base, uint64_t begin, uint64_t end,
                     bool known_start) {
  headers_.clear();
  thousandths_ = reinterpret_cast<const int32_t*>(bytes);
  complete_ = false;
  const char* const bytes_end = bytes + size;
  const char* p = bytes + (begin - base);
  if (!known_start) {
    const char* limit = end - base < size ? bytes + (end - base) : bytes_end;
    p = first_record_start(bytes, p, limit, bytes_end);
  }
  has_start_ = p != nullptr;
  if (!has_start_) return;
  start_ = base + static_cast<uint64_t>(p - bytes);
  // The thousandths take 20 bytes of a sample line's 41 or more, so they never overtake the
  // bytes still to be parsed.
  char* written = bytes;
  for (;;) {
    if (base + static_cast<uint64_t>(p - bytes) >= end) {
      complete_ = true;
      return;
    }
    Header header;
    const char* q = header_line(p, bytes_end, header.values.data());
    if (q != nullptr) q = header_line(q, bytes_end, header.values.data() + 8);
    if (q == nullptr || header.values[12] > MAX_SAMPLES) return;
    // A line not in columns, or with a negative zero, which thousandths cannot tell, is the
    // sequential reader's.
    const auto lines = static_cast<size_t>(header.sample_lines());
    int32_t thousandths[5 * MAX_SAMPLES];
    size_t taken_bytes;
    if (sample_columns_lines({q, static_cast<size_t>(bytes_end - q)}, lines, thousandths,
                             taken_bytes) != lines) {
      return;
    }
    std::memcpy(written, thousandths, lines * THOUSANDTHS_BYTES);
    written += lines * THOUSANDTHS_BYTES;
    q += taken_bytes;
    p = q;
    header.end = base + static_cast<uint64_t>(p - bytes);
    headers_.push_back(header);
  }
}

void take_chunk_records(const RawChunk& chunk, RecordStore& store, TakenRecords& taken) {
  const int32_t* thousandths = chunk.thousandths();
  for (const RawChunk::Header& header : chunk.headers()) {
    if (taken.records == MAX_RECORDS) return;
    const int r = ++taken.records;
    store.rec_kind[r] = header.values[0];
    std::copy(header.values.begin() + 1, header.values.begin() + 8, store.rec_line1[r].begin());
    std::copy(header.values.begin() + 8, header.values.end(), store.rec_line2[r].begin());
    store.rec_first_line[r] = taken.lines + 1;
    const int32_t lines = header.sample_lines();
    store.set_samples_thousandths(r, 1, thousandths, lines);
    thousandths += 5 * lines;
    taken.lines += 2 + lines;
    taken.offset = header.end;
  }
}

}  // namespace obr
