// Triples found in order, corrected and formatted in batches, written in order.
#include "driver/triple_walk.h"

#include <algorithm>
#include <array>
#include <deque>

#include "correction/corrected_carry.h"
#include "correction/ship_motion.h"
#include "correction/triple_selection.h"
#include "driver/helper_memory.h"
#include "driver/output_start.h"
#include "driver/run_observer.h"
#include "output/corrected_file.h"
#include "run_end/operation_trace.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/line_block.h"
#include "workers/pipeline.h"

namespace obr {

namespace {

// Triples to a batch; the three batches' blocks hold up to about 3 MB at full size.
constexpr size_t BATCH = 64;

struct Pending {
  WalkState triple;
  int positions = 0;  // of the corrected arrays that its lines read
  int carried = 0;    // holders of the positions above its own count
  std::array<CorrectedCarry::Holder, MAX_SAMPLES> holders;
  CorrectedValues corrected;
  LineBlock lines;
  unsigned overflowed = 0;  // fields written as asterisks
  // A dropped triple goes through in its place too, so that it is told in the walk's order
  // among the written ones: bit k for the k-th missing ship value, 0 for a written triple.
  uint16_t missing = 0;
};

struct CorrectAndFormat {
  const RecordStore* store;
  double angle_offset;
  void operator()(Pending& p) const {
    if (p.missing != 0) return;
    correct_with_carry(*store, p.triple, angle_offset,
                       std::span<const CorrectedCarry::Holder>(p.holders.data(), p.carried),
                       p.positions, p.corrected.north.data(), p.corrected.east.data());
    p.lines.clear();
    p.overflowed = format_triple(p.lines, *store, p.triple.i, p.triple.mode_letter, p.corrected);
  }
};

// The dropped triples and the fields written as asterisks are told in the order of the walk,
// the fields with their lines. With helpers, the lines are written from the blocks that the
// helpers formatted them in, by the writes that would have written them from the output's
// buffer, rather than copied into it: the copy took the writing thread about a tenth of the
// walk. The blocks of a batch that are still unwritten when the helpers are about to format
// into them again are copied into the buffer then (a small part: a batch of triples of full
// size about fills the buffer, so the next one's lines usually write them first).
struct Write {
  Channel* output;
  OutputStart* output_start;
  const RecordStore* store;
  RunObserver* observer;
  bool from_blocks;
  std::deque<uint64_t> batch_ends = {};  // the output's held mark after each batch not reused

  void operator()(Pending& p) const {
    if (p.missing != 0) {
      observer->note_dropped(*store, p.triple.i, p.triple.mode_letter, p.missing);
      return;
    }
    // The first triple waits for the cut and the header line.
    output_start->complete();
    TraceScope scope(output->table().trace(), "write_triple");
    scope.note("record", p.triple.i);
    const int64_t first_line = output->line_number() + 1;
    if (from_blocks) {
      output->hold_lines(p.lines.bytes(), p.lines.lines());
    } else {
      output->write_lines(p.lines.bytes(), p.lines.lines());
    }
    if (p.overflowed != 0) {
      observer->fields_overflowed(*store, p.triple.i, p.triple.mode_letter, p.corrected, first_line,
                                  p.overflowed);
    }
  }
  void batch_delivered() {
    if (from_blocks) batch_ends.push_back(output->held_mark());
  }
  void batch_reused() {
    if (batch_ends.empty()) return;
    output->secure_held(batch_ends.front());
    batch_ends.pop_front();
  }
};

}  // namespace

// Every triple found is dropped or written; either way the search goes on at its second
// record, so overlapping triples are all found.
void walk_triples(Channel& output, const RecordStore& store, int32_t control_mode_offset,
                  double angle_offset, WorkerPool& pool, OutputStart& output_start,
                  RunObserver& observer, std::span<char> block_memory) {
  Pipeline<Pending, CorrectAndFormat, Write> pipeline(
      pool, BATCH, CorrectAndFormat{&store, angle_offset},
      Write{&output, &output_start, &store, &observer, pool.helpers() > 0});
  // Reserved here, the blocks never grow; only what is written is ever touched.
  const size_t block = most_triple_bytes();
  MemoryPieces pieces(block_memory);
  for (auto& batch : pipeline.slots()) {
    for (Pending& p : batch) {
      if (char* lent = pieces.take(block)) {
        p.lines.borrow(lent, block);
      } else {
        p.lines.reserve(block);
      }
    }
  }
  CorrectedCarry carry;
  WalkState walk;
  WalkTally tally;
  while (find_next_triple(store, control_mode_offset, walk)) {
    tally.found(walk.i, walk.mode_letter);
    Pending& p = pipeline.next();
    p.triple = walk;
    p.missing = 0;
    if (!ship_values_missing(store, walk.i)) {
      const int n = std::max(0, store.sample_count(walk.i));
      p.positions = corrected_positions_read(store, walk.i, walk.mode_letter);
      p.carried = 0;
      if (p.positions > n) {
        const std::span<const CorrectedCarry::Holder> holders = carry.holders_above(n);
        std::copy(holders.begin(), holders.end(), p.holders.begin());
        p.carried = static_cast<int>(holders.size());
      }
      carry.corrected(walk, n);
    } else {
      tally.drop();
      p.missing = missing_ship_values(store, walk.i);
    }
    pipeline.push();
    walk.i += 1;
  }
  pipeline.finish();
  // The blocks go with the pipeline; the lines still unwritten wait in the buffer for the close.
  output.secure_held(output.held_mark());
  observer.note_walk(tally);
}

size_t walk_memory_bytes(unsigned helpers) {
  return Pipeline<Pending, CorrectAndFormat, Write>::items(helpers, BATCH) *
         HelperMemory::piece(most_triple_bytes());
}

}  // namespace obr
