// Loading the raw record file into the record store: the header line, then records of two
// header lines and sample_count sample lines, up to MAX_RECORDS. The end of the file inside
// a record ends loading; that record is dropped. The reads are done in order, and the
// conversion of plain sample lines is shared out to the pool's helpers.
#pragma once

namespace obr {

class Channel;
class WorkerPool;
struct RecordStore;

void load_raw_record_file(Channel& channel, RecordStore& store, WorkerPool& pool);

}  // namespace obr
