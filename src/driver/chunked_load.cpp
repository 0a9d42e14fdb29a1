// The chunks streamed through the helpers, and the chain of chunks taken in order.
#include "driver/chunked_load.h"

#include <vector>

#include "driver/helper_memory.h"
#include "store/record_store.h"
#include "workers/ordered_stream.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

// Two chunks a helper: one parsed while the loading thread takes the other.
constexpr size_t SLOTS_A_HELPER = 2;

struct ReadChunk {
  int fd;
  const ChunkPlan* plan;
  void operator()(RawChunk& chunk, uint64_t k) const { chunk.load(fd, *plan, k); }
};

size_t slots_for(unsigned helpers) {
  return SLOTS_A_HELPER * (helpers > 0 ? helpers : 1);
}

// Slot s holds chunks s, s + slots, ... of a plan whose records would start at the file's
// start: none of the real plan's chunks is larger.
ChunkPlan widest_plan(uint64_t file_bytes, uint64_t chunk_bytes) {
  return {0, file_bytes, chunk_bytes};
}

// The chain: a chunk goes on from the records taken when it starts where they end. One in
// which no record starts (the last record taken reaches past it) is passed over.
struct TakeChunk {
  const ChunkPlan* plan;
  RecordStore* store;
  TakenRecords* taken;
  // Whether the chain goes on.
  bool operator()(const RawChunk& records, uint64_t k) const {
    if (taken->offset >= plan->end(k)) return true;
    if (records.read_error() != 0) {
      taken->failed = {records.failed_offset(), records.read_error()};
      return false;
    }
    if (!records.has_start() || records.start() != taken->offset) return false;
    take_chunk_records(records, *store, *taken);
    return records.complete() && taken->records < MAX_RECORDS;
  }
};

}  // namespace

ChunkedRecords::ChunkedRecords(WorkerPool& pool, RecordStore& store, int fd, uint64_t file_bytes,
                               uint64_t chunk_bytes, std::span<char> memory)
    : pool_(pool), store_(store), fd_(fd), file_bytes_(file_bytes), chunk_bytes_(chunk_bytes) {
  pool_.start_threads_now();
  slots_.resize(slots_for(pool_.helpers()));
  const ChunkPlan widest = widest_plan(file_bytes_, chunk_bytes_);
  MemoryPieces pieces(memory);
  for (size_t s = 0; s < slots_.size(); ++s) {
    slots_[s].reserve(widest, s, slots_.size(),
                      pieces.take(RawChunk::bytes_for(widest, s, slots_.size())));
  }
}

size_t ChunkedRecords::memory_bytes(unsigned helpers, uint64_t file_bytes, uint64_t chunk_bytes) {
  const size_t slots = slots_for(helpers);
  const ChunkPlan widest = widest_plan(file_bytes, chunk_bytes);
  size_t bytes = 0;
  for (size_t s = 0; s < slots; ++s)
    bytes += HelperMemory::piece(RawChunk::bytes_for(widest, s, slots));
  return bytes;
}

TakenRecords ChunkedRecords::take(uint64_t records_begin, int64_t lines) {
  const ChunkPlan plan{records_begin, file_bytes_, chunk_bytes_};
  TakenRecords taken;
  taken.lines = lines;
  taken.offset = records_begin;
  stream_in_order(pool_, slots_, plan.first_chunk(), plan.end_chunk(), ReadChunk{fd_, &plan},
                  TakeChunk{&plan, &store_, &taken});
  return taken;
}

}  // namespace obr
