// The sample lines of the raw record file, read in order by the loading thread. A line in
// columns (textio/free_form/sample_columns.h) is taken straight from the read buffer; any
// other line of plain values is split off first; both are converted later, on the pool's
// helpers, from the very bytes that were checked, while the buffer block that holds them is
// kept (two blocks at most: the one being converted and the one being read). Any other line
// is read at once by the general reader. Without helpers every line is converted at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "textio/channels/line_input.h"

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;

class SampleLines final : public LineInput::BlockKeeper {
 public:
  SampleLines(Channel& channel, RecordStore& store, WorkerPool& pool);
  SampleLines(const SampleLines&) = delete;
  SampleLines& operator=(const SampleLines&) = delete;
  ~SampleLines();

  // Called before the first sample of record r, which has `count` samples.
  void begin_record(int r, int32_t count);
  // Reads sample j of record r; false when the file ended before it.
  bool read(int r, int j);
  // Converts every line taken so far.
  void finish();

  void leaving_block() override;

 private:
  // A line whose conversion waits: its first byte and its length (0 for a line in columns).
  struct Pending {
    const char* line;
    uint32_t length;
    uint16_t r;
    uint16_t j;
  };
  void convert(const Pending& p) const;
  void convert_columns(const char* line, int r, int j) const;
  void convert_plain(std::string_view line, int r, int j) const;
  void wait_for_helpers();

  Channel& channel_;
  RecordStore& store_;
  WorkerPool& pool_;
  const bool deferred_;  // conversion on helpers
  bool helpers_busy_ = false;
  std::vector<Pending> filling_;           // lines of the block being read
  std::vector<Pending> converting_lines_;  // lines of the block before, on the helpers
};

}  // namespace obr
