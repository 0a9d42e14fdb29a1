// The raw record file in chunks of its bytes, each read and parsed on its own, so that several
// can be parsed at once and then taken into the store in the file's order. A chunk holds the
// records that start in its byte range. It parses the common records only: two header lines
// of eight plain integers each and that many sample lines in columns. Anything else ends the
// chunk's records before the record that holds it, and is left to the sequential reader, which
// reads it as it reads every line. The records parsed are exactly those that the sequential
// reader would read from the same place, with no line for the read observer.
//
// Where a chunk's first record starts is found from its bytes alone: the first header line that
// follows a sample line in columns, or that a second header line and a sample line in columns
// follow. That guess is safe because the loading thread takes a chunk only where it starts at
// the end of the records taken before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "textio/channels/byte_buffer.h"
#include "textio/channels/line_input.h"

namespace obr {

struct RecordStore;

// Where the chunks lie: chunk k holds the records that start in [k * chunk_bytes,
// (k + 1) * chunk_bytes), and the first chunk those from the end of the file's header line on.
struct ChunkPlan {
  uint64_t records_begin;  // the end of the header line
  uint64_t file_bytes;
  uint64_t chunk_bytes;

  uint64_t first_chunk() const { return records_begin / chunk_bytes; }
  // One past the last chunk that holds bytes of the file.
  uint64_t end_chunk() const {
    return records_begin < file_bytes ? (file_bytes - 1) / chunk_bytes + 1 : first_chunk();
  }
  uint64_t begin(uint64_t k) const { return k == first_chunk() ? records_begin : k * chunk_bytes; }
  uint64_t end(uint64_t k) const { return (k + 1) * chunk_bytes; }
};

// What has been taken into the store after the header line: the records, the lines of the
// file they and the header line take, and where the next record starts. A read that failed
// at that place is kept for the reader that goes on from there.
struct TakenRecords {
  int records = 0;
  int64_t lines = 0;
  uint64_t offset = 0;
  FailedRead failed;
};

class RawChunk {
 public:
  // The bytes read past a chunk's end, enough for a whole common record (two header lines of
  // at most HEADER_LINE_BYTES and 110 sample lines) that starts just before it.
  static constexpr size_t EXTENSION_BYTES = size_t{8} << 10;
  // The bytes read before a chunk's start, for the line before its first record.
  static constexpr size_t BACK_BYTES = 64;
  // The longest header line of a common record, line end included.
  static constexpr size_t HEADER_LINE_BYTES = 256;

  // A record's sixteen header values: kind, the seven others of line 1, the eight of line 2.
  struct Header {
    std::array<int32_t, 16> values;
    uint64_t end;  // the place in the file after its last line
    int32_t sample_lines() const { return values[12] > 0 ? values[12] : 0; }
  };

  // The bytes that loading chunks first, first + step, ... of the plan reads into.
  static size_t bytes_for(const ChunkPlan& plan, uint64_t first, uint64_t step);
  // The memory for loading those chunks, taken now rather than at the first load: their
  // bytes_for(plan, first, step) bytes at `bytes` when it is given (owned by the caller and
  // kept while the chunk is used), or else of the chunk's own.
  void reserve(const ChunkPlan& plan, uint64_t first, uint64_t step, char* bytes = nullptr);
  // Reads chunk k of the plan from the regular file open on fd (its offset is not used) and
  // parses it; a read that fails leaves the chunk without records, with its error kept. It
  // reuses the memory of the chunk loaded before.
  void load(int fd, const ChunkPlan& plan, uint64_t k);
  // Parses `size` bytes at the file's place `base`, which must be followed by LINE_SLACK
  // readable bytes, as the chunk [begin, end) of the file; `begin` is a record's start when
  // `known_start` holds. The thousandths of the sample lines are written over the bytes.
  void parse(char* bytes, size_t size, uint64_t base, uint64_t begin, uint64_t end,
             bool known_start);

  // Whether a record's start was found, where, and where the records parsed end.
  bool has_start() const { return has_start_; }
  uint64_t start() const { return start_; }
  uint64_t records_end() const { return headers_.empty() ? start_ : headers_.back().end; }
  // Whether the records went on to the chunk's end; otherwise something that they do not hold
  // follows the last.
  bool complete() const { return complete_; }
  // The reason of a failed read (0 for none), and where that read began.
  int read_error() const { return read_error_; }
  uint64_t failed_offset() const { return failed_offset_; }

  const std::vector<Header>& headers() const { return headers_; }
  // The five thousandths of every sample line, the records' lines in a row.
  const int32_t* thousandths() const { return thousandths_; }

 private:
  ByteBuffer bytes_;
  std::vector<Header> headers_;
  const int32_t* thousandths_ = nullptr;
  uint64_t start_ = 0;
  bool has_start_ = false;
  bool complete_ = false;
  int read_error_ = 0;
  uint64_t failed_offset_ = 0;
};

// Takes the records of a chunk that starts where `taken` ends into the store, as records
// taken.records + 1 on, up to MAX_RECORDS, and advances `taken` past them.
void take_chunk_records(const RawChunk& chunk, RecordStore& store, TakenRecords& taken);

}  // namespace obr
