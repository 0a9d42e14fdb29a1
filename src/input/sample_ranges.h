// Plain sample lines converted away from the loading thread. The loading thread reads every
// line of the raw record file and checks that each sample line is plain; the runs of such lines
// of a record are then read again from the file by the pool's helpers, each into a buffer of
// its own, and converted there while the loading goes on. Only a regular file can be read
// again: for any other, and for unusually long lines, the lines are converted at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "workers/pipeline.h"

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;

class SampleRanges {
 public:
  SampleRanges(Channel& channel, RecordStore& store, WorkerPool& pool);

  // Takes `line`, just read from the channel as sample j of record r and found plain.
  void take(int r, int j, std::string_view line);
  // Converts every line taken. A file that cannot be read again as it was read the first
  // time ends the run with the read diagnostic.
  void finish();

 private:
  // A run of lines of one record: its bytes in the file, and the samples they give.
  struct Range {
    uint64_t offset = 0;
    size_t bytes = 0;
    int r = 0;
    int first = 0;
    int count = 0;
    int error = 0;  // the reason the helper could not convert them
  };
  struct Convert {
    int fd;
    RecordStore* store;
    void operator()(Range& range) const;
  };
  struct Check {
    Channel* channel;
    void operator()(const Range& range) const;
  };

  Channel& channel_;
  RecordStore& store_;
  const bool rereadable_;
  bool open_ = false;  // the pipeline's next slot holds a run that may go on
  Pipeline<Range, Convert, Check> pipeline_;
};

}  // namespace obr
