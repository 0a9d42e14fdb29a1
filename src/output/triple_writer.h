// Writing the processed triples to the corrected file. The lines of a batch of triples are
// formatted on helper threads, each triple's into a block of its own, while the walk goes on
// with the next batch; the blocks are written in the triples' order, so the file is the one
// that writing each triple in turn gives, and a failed write ends the run at the same triple.
#pragma once

#include "output/corrected_file.h"
#include "output/write_observer.h"
#include "textio/channels/line_block.h"
#include "workers/pipeline.h"

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;

class TripleWriter {
 public:
  TripleWriter(Channel& output, const RecordStore& store, WorkerPool& pool,
               WriteObserver& observer);

  // Takes triple i in its mode, with the corrected values that the store holds now.
  void add(int i, ModeLetter mode_letter);
  // Formats and writes every triple taken.
  void flush() { pipeline_.finish(); }

 private:
  // Triples to a batch; the two batches' blocks hold up to about 2 MB at full size.
  static constexpr size_t BATCH = 64;

  struct Pending {
    int i = 0;
    ModeLetter mode_letter = ModeLetter::l;
    CorrectedValues corrected{};
    LineBlock lines;
    unsigned overflowed = 0;  // fields written as asterisks
  };

  struct Format {
    const RecordStore* store;
    void operator()(Pending& p) const;
  };
  struct Write {
    Channel* output;
    const RecordStore* store;
    WriteObserver* observer;
    void operator()(Pending& p) const;
  };

  const RecordStore& store_;
  Pipeline<Pending, Format, Write> pipeline_;
};

}  // namespace obr
