// Loading the raw record file into the record store: the header line, then records of two
// header lines and sample_count sample lines, up to MAX_RECORDS. The end of the file inside
// a record ends loading; that record is dropped. One thread reads every byte once, in order,
// and converts the very bytes whose structure it checked.
#pragma once

namespace obr {

class Channel;
class ReadObserver;
class SamplePrefault;
struct RecordStore;

// The samples of a record are written once `prefault` has their pages in. The observer hears
// of every read whose line carries other values than its layout holds.
void load_raw_record_file(Channel& channel, RecordStore& store, const SamplePrefault& prefault,
                          ReadObserver& observer);

}  // namespace obr
