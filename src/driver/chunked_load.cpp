// The chunks streamed through the helpers, and the chain of chunks taken in order.
#include "driver/chunked_load.h"

#include <vector>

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

TakenRecords ChunkedRecords::take(uint64_t records_begin, int64_t lines) {
  const ChunkPlan plan{records_begin, file_bytes_, chunk_bytes_};
  TakenRecords taken;
  taken.lines = lines;
  taken.offset = records_begin;
  std::vector<RawChunk> slots(SLOTS_A_HELPER * (pool_.helpers() > 0 ? pool_.helpers() : 1));
  stream_in_order(pool_, slots, plan.first_chunk(), plan.end_chunk(), ReadChunk{fd_, &plan},
                  TakeChunk{&plan, &store_, &taken});
  return taken;
}

}  // namespace obr
