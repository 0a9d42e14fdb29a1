// Batches of triples formatted on the pool and written in order.
#include "output/triple_writer.h"

#include "formats/file_layouts.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/operation_trace.h"

namespace obr {

namespace {

// The most that a triple can take: three records of the most samples.
constexpr size_t MAX_TRIPLE_BYTES =
    3 * (HEADER1_LAYOUT.line_length + 2 + HEADER2_LAYOUT.line_length + 2 +
         MAX_SAMPLES * (SAMPLE_LAYOUT.line_length + 2));

}  // namespace

TripleWriter::TripleWriter(Channel& output, const RecordStore& store, WorkerPool& pool,
                           WriteObserver& observer)
    : store_(store), pipeline_(pool, BATCH, Format{&store}, Write{&output, &store, &observer}) {
  // Reserved here, the blocks never grow; only what is written is ever touched.
  for (auto& batch : pipeline_.slots()) {
    for (Pending& p : batch) p.lines.reserve(MAX_TRIPLE_BYTES);
  }
}

void TripleWriter::add(int i, ModeLetter mode_letter) {
  Pending& p = pipeline_.next();
  p.i = i;
  p.mode_letter = mode_letter;
  p.corrected.north = store_.corrected_north;
  p.corrected.east = store_.corrected_east;
  pipeline_.push();
}

void TripleWriter::Format::operator()(Pending& p) const {
  p.lines.clear();
  p.overflowed = format_triple(p.lines, *store, p.i, p.mode_letter, p.corrected);
}

void TripleWriter::Write::operator()(Pending& p) const {
  TraceScope scope(output->table().trace(), "write_triple");
  scope.note("record", p.i);
  const int64_t first_line = output->line_number() + 1;
  output->write_lines(p.lines.bytes(), p.lines.lines());
  if (p.overflowed != 0) {
    observer->fields_overflowed(*store, p.i, p.mode_letter, p.corrected, first_line, p.overflowed);
  }
}

}  // namespace obr
