// The chunks' rounds on the helpers, and the chain of chunks taken in order.
#include "driver/chunked_load.h"

#include "store/record_store.h"
#include "workers/pipeline.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

struct Chunk {
  uint64_t index = 0;
  RawChunk records;
};

struct ReadChunk {
  int fd;
  const ChunkPlan* plan;
  void operator()(Chunk& chunk) const { chunk.records.load(fd, *plan, chunk.index); }
};

// The chain: a chunk goes on from the records taken when it starts where they end. One in
// which no record starts (the last record taken reaches past it) is passed over.
struct TakeChunk {
  const ChunkPlan* plan;
  RecordStore* store;
  TakenRecords* taken;
  bool* going_on;
  void operator()(const Chunk& chunk) const {
    if (!*going_on || taken->offset >= plan->end(chunk.index)) return;
    const RawChunk& records = chunk.records;
    if (records.read_error() != 0) {
      taken->failed = {records.failed_offset(), records.read_error()};
      *going_on = false;
      return;
    }
    if (!records.has_start() || records.start() != taken->offset) {
      *going_on = false;
      return;
    }
    take_chunk_records(records, *store, *taken);
    if (!records.complete() || taken->records == MAX_RECORDS) *going_on = false;
  }
};

}  // namespace

TakenRecords ChunkedRecords::take(uint64_t records_begin, int64_t lines) {
  const ChunkPlan plan{records_begin, file_bytes_, chunk_bytes_};
  TakenRecords taken;
  taken.lines = lines;
  taken.offset = records_begin;
  bool going_on = true;
  Pipeline<Chunk, ReadChunk, TakeChunk> rounds(pool_, pool_.helpers(), ReadChunk{fd_, &plan},
                                               TakeChunk{&plan, &store_, &taken, &going_on});
  for (uint64_t k = plan.first_chunk(); k < plan.end_chunk() && going_on; ++k) {
    rounds.next().index = k;
    rounds.push();
  }
  rounds.finish();
  return taken;
}

}  // namespace obr
