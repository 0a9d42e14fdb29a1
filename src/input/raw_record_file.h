// Loading the raw record file into the record store: the header line, then records of two
// header lines and sample_count sample lines, up to MAX_RECORDS. The end of the file inside
// a record ends loading; that record is dropped. One thread reads every byte once, in order,
// and checks the structure; the very bytes it checked are converted, as they are read.
#pragma once

#include <cstdint>

#include "input/raw_chunk.h"

namespace obr {

class Channel;
class ReadObserver;
struct RecordStore;

// Records loaded by other means than the reader's own loop, right after the header line: the
// raw record file in chunks (raw_chunk.h). Given the place after the header line and the lines
// read, it takes records into the store and tells how far it came; the reader goes on there,
// so that every line that the records taken do not hold is read as the reader reads it.
class RecordsAhead {
 public:
  virtual TakenRecords take(uint64_t records_begin, int64_t lines) = 0;

 protected:
  ~RecordsAhead() = default;
};

// The observer hears of every read whose line carries other values than its layout holds.
void load_raw_record_file(Channel& channel, RecordStore& store, ReadObserver& observer,
                          RecordsAhead* ahead = nullptr);

}  // namespace obr
