// One sample line of the raw record file, read by the loading thread in its order. A line in
// columns (textio/free_form/sample_columns.h) is taken straight from the read buffer and
// converted to the store's thousandths in one pass. Any other line is read by the free-form
// reader, which gives the same values for a line in columns.
#pragma once

namespace obr {

class Channel;
class ReadObserver;
struct RecordStore;

// Reads sample j of record r into the store; false when the file ended before it. A line that
// carries other values than five (or five and a trailing 0) is told to the observer.
bool read_sample_line(Channel& channel, RecordStore& store, int r, int j, ReadObserver& observer);

// Takes the sample lines j, j + 1, ... up to `last` of record r that follow in columns at the
// front of the bytes read, as read_sample_line would; returns how many it took.
int take_columns_lines(Channel& channel, RecordStore& store, int r, int j, int last);

}  // namespace obr
