// Loading the raw record file into the record store: the header line, then records of two
// header lines and sample_count sample lines, up to MAX_RECORDS. The end of the file inside
// a record ends loading; that record is dropped. One thread reads every byte once, in order,
// and checks the structure; the very bytes it checked are converted, as they are read.
#pragma once

namespace obr {

class Channel;
class ReadObserver;
struct RecordStore;

// The observer hears of every read whose line carries other values than its layout holds.
void load_raw_record_file(Channel& channel, RecordStore& store, ReadObserver& observer);

}  // namespace obr
