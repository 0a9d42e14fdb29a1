// Triples found in order, corrected and formatted in batches, written in order.
#include "driver/triple_walk.h"

#include <algorithm>
#include <array>

#include "correction/corrected_carry.h"
#include "correction/ship_motion.h"
#include "correction/triple_selection.h"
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

// Triples to a batch; the two batches' blocks hold up to about 2 MB at full size.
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
// the fields with their lines.
struct Write {
  Channel* output;
  OutputStart* output_start;
  const RecordStore* store;
  RunObserver* observer;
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
    output->write_lines(p.lines.bytes(), p.lines.lines());
    if (p.overflowed != 0) {
      observer->fields_overflowed(*store, p.triple.i, p.triple.mode_letter, p.corrected, first_line,
                                  p.overflowed);
    }
  }
};

}  // namespace

// Every triple found is dropped or written; either way the search goes on at its second
// record, so overlapping triples are all found.
void walk_triples(Channel& output, const RecordStore& store, int32_t control_mode_offset,
                  double angle_offset, WorkerPool& pool, OutputStart& output_start,
                  RunObserver& observer) {
  Pipeline<Pending, CorrectAndFormat, Write> pipeline(
      pool, BATCH, CorrectAndFormat{&store, angle_offset},
      Write{&output, &output_start, &store, &observer});
  // Reserved here, the blocks never grow; only what is written is ever touched.
  for (auto& batch : pipeline.slots()) {
    for (Pending& p : batch) p.lines.reserve(most_triple_bytes());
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
  observer.note_walk(tally);
}

}  // namespace obr
