// The raw record file loaded in chunks on the helpers: each helper reads and parses every
// helpers-th chunk (input/raw_chunk.h) into one of two slots of its own, and the loading thread
// takes the chunks into the store in the file's order as each is ready, while the helpers parse
// the next ones. At the
// first chunk that does not start where the records taken end (its first record not found
// there, a record it could not parse, a failed read, the end of the file), the sequential
// reader goes on from the last record taken, so that every diagnostic and every irregular line
// is that of one sequential read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "input/raw_chunk.h"
#include "input/raw_record_file.h"

namespace obr {

class WorkerPool;

class ChunkedRecords final : public RecordsAhead {
 public:
  // For the regular file open on fd, of `file_bytes` bytes, in chunks of `chunk_bytes`. The
  // helpers' threads are started and the chunks' memory is taken here, before the loading:
  // from `memory` as far as it holds them (memory_bytes() bytes hold them all), otherwise their
  // own. The chunks use `memory` until the loading is over.
  ChunkedRecords(WorkerPool& pool, RecordStore& store, int fd, uint64_t file_bytes,
                 uint64_t chunk_bytes, std::span<char> memory);

  // The memory that the chunks read into with `helpers` helpers.
  static size_t memory_bytes(unsigned helpers, uint64_t file_bytes, uint64_t chunk_bytes);

  TakenRecords take(uint64_t records_begin, int64_t lines) override;

 private:
  WorkerPool& pool_;
  RecordStore& store_;
  int fd_;
  uint64_t file_bytes_;
  uint64_t chunk_bytes_;
  std::vector<RawChunk> slots_;
};

}  // namespace obr
