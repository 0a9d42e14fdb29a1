// The raw record file's sample lines in columns converted on the helpers while the file is
// read. The loading thread takes the lines in order and leaves them in the read buffer; when
// the reading moves on to its other buffer, the lines of the buffer left are handed to the
// helpers, and they are converted before the reading comes back to that buffer. Every byte is
// still read once and checked in order by the loading thread, so the diagnostics and their
// order are those of one sequential read.
#pragma once

#include <vector>

#include "input/sample_line.h"
#include "textio/channels/line_input.h"

namespace obr {

class WorkerPool;
struct RecordStore;

class ColumnsConversion final : public LineInput::BufferSwitch {
 public:
  ColumnsConversion(RecordStore& store, WorkerPool& pool);
  ~ColumnsConversion();
  ColumnsConversion(const ColumnsConversion&) = delete;
  ColumnsConversion& operator=(const ColumnsConversion&) = delete;

  // Where the loading thread leaves the lines.
  std::vector<ColumnsRun>* left() { return &taken_; }
  void switching() override;
  // Converts every line left and returns once all are in the store.
  void finish();

 private:
  void wait();

  RecordStore& store_;
  WorkerPool& pool_;
  std::vector<ColumnsRun> taken_;       // from the buffer read now
  std::vector<ColumnsRun> converting_;  // from the other one, on the helpers
  bool busy_ = false;
};

}  // namespace obr
