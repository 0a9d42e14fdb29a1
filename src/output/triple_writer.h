// Writing the processed triples to the corrected file. The lines of a run of triples are
// formatted on helper threads, each triple's into a block of its own, while the caller goes on
// with the next run; the blocks are written in the triples' order, so the file is the one that
// writing each triple in turn gives, and a failed write ends the run at the same triple.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "output/corrected_file.h"
#include "textio/line_block.h"

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;

class TripleWriter {
 public:
  TripleWriter(Channel& output, const RecordStore& store);
  ~TripleWriter();
  TripleWriter(const TripleWriter&) = delete;
  TripleWriter& operator=(const TripleWriter&) = delete;

  // Takes triple i in its mode, with the corrected values that the store holds now.
  void add(int i, char mode_letter);
  // Formats and writes every triple taken.
  void flush();

 private:
  // Triples to a run; the two runs' blocks hold up to about 2 MB at full size.
  static constexpr size_t RUN = 64;

  struct Pending {
    int i = 0;
    char mode_letter = 'l';
    CorrectedValues corrected{};
    LineBlock lines;
  };
  using Run = std::vector<Pending>;

  void hand_over();
  void write_formatted();
  void format(Run& run, size_t count, unsigned share, unsigned shares);
  void write(const Run& run, size_t count);

  Channel& output_;
  const RecordStore& store_;
  std::array<Run, 2> runs_;
  size_t taking_ = 0;                 // the run that add() fills
  size_t taken_ = 0;                  // triples in it so far
  size_t formatting_ = 0;             // triples in the other run, being formatted
  std::unique_ptr<WorkerPool> pool_;  // started with the first full run; last, stopped first
};

}  // namespace obr
