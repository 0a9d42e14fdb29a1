// Runs of triples formatted in shares, one share per helper thread, and written in order.
#include "output/triple_writer.h"

#include <algorithm>
#include <thread>

#include "output/worker_pool.h"
#include "store/record_store.h"
#include "textio/channel.h"
#include "textio/channel_table.h"
#include "textio/layouts.h"
#include "textio/operation_trace.h"

namespace obr {

namespace {

// Threads beyond these gain little: one thread writes all the blocks anyway.
constexpr unsigned MAX_HELPERS = 6;

unsigned helper_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, MAX_HELPERS) : 0;
}

// The most that a triple can take: three records of the most samples.
constexpr size_t MAX_TRIPLE_BYTES =
    3 * (HEADER1_LAYOUT.line_length + 2 + HEADER2_LAYOUT.line_length + 2 +
         MAX_SAMPLES * (SAMPLE_LAYOUT.line_length + 2));

}  // namespace

TripleWriter::TripleWriter(Channel& output, const RecordStore& store)
    : output_(output), store_(store), runs_{Run(RUN), Run(RUN)} {
  // Reserved here, the blocks never grow; only what is written is ever touched.
  for (Run& run : runs_) {
    for (Pending& p : run) p.lines.reserve(MAX_TRIPLE_BYTES);
  }
}

TripleWriter::~TripleWriter() = default;

void TripleWriter::add(int i, char mode_letter) {
  Pending& p = runs_[taking_][taken_++];
  p.i = i;
  p.mode_letter = mode_letter;
  p.corrected.north = store_.corrected_north;
  p.corrected.east = store_.corrected_east;
  if (taken_ == RUN) hand_over();
}

// Writes the run formatted so far and starts formatting the one just taken.
void TripleWriter::hand_over() {
  if (pool_ == nullptr) pool_ = std::make_unique<WorkerPool>(helper_count());
  write_formatted();
  Run& run = runs_[taking_];
  const size_t count = taken_;
  const unsigned shares = pool_->shares();
  pool_->start([this, &run, count, shares](unsigned share) { format(run, count, share, shares); });
  formatting_ = count;
  taking_ ^= 1;
  taken_ = 0;
}

void TripleWriter::write_formatted() {
  if (formatting_ == 0) return;
  pool_->wait();
  write(runs_[taking_ ^ 1], formatting_);
  formatting_ = 0;
}

void TripleWriter::flush() {
  write_formatted();
  if (taken_ == 0) return;
  if (pool_ != nullptr) {
    hand_over();
    write_formatted();
  } else {
    format(runs_[taking_], taken_, 0, 1);
    write(runs_[taking_], taken_);
    taken_ = 0;
  }
}

// Share k of the run's first `count` triples, a contiguous part of them.
void TripleWriter::format(Run& run, size_t count, unsigned share, unsigned shares) {
  const size_t first = count * share / shares;
  const size_t last = count * (share + 1) / shares;
  for (size_t t = first; t < last; ++t) {
    Pending& p = run[t];
    p.lines.clear();
    format_triple(p.lines, store_, p.i, p.mode_letter, p.corrected);
  }
}

void TripleWriter::write(const Run& run, size_t count) {
  for (size_t t = 0; t < count; ++t) {
    const Pending& p = run[t];
    TraceScope scope(output_.table().trace(), "write_triple");
    scope.note("record", p.i);
    output_.write_lines(p.lines.bytes(), p.lines.lines());
  }
}

}  // namespace obr
