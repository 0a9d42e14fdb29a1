// One sample line of the raw record file, read by the loading thread in its order. A line in
// columns (textio/free_form/sample_columns.h) is taken straight from the read buffer and
// converted to the store's thousandths in one pass, at once or later: its conversion cannot
// fail and touches nothing but the line's place in the store, so it may be left, with the
// line's bytes in the read buffer, and done in any order. Any other line is read by the
// free-form reader, which gives the same values for a line in columns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace obr {

class Channel;
class ReadObserver;
struct RecordStore;

// Lines in columns taken and left for conversion: samples j to j + count - 1 of record r, one
// after the other from `first` on.
struct ColumnsRun {
  const char* first;
  int32_t r;
  int16_t j;
  int16_t count;
};

// Reads sample j of record r into the store; false when the file ended before it. A line in
// columns is appended to `left` when given, and converted at once otherwise. A line that
// carries other values than five (or five and a trailing 0) is told to the observer.
bool read_sample_line(Channel& channel, RecordStore& store, int r, int j,
                      std::vector<ColumnsRun>* left, ReadObserver& observer);

// Takes the sample lines j, j + 1, ... up to `last` of record r that follow in columns at the
// front of the bytes read, as read_sample_line would; returns how many it took.
int take_columns_lines(Channel& channel, RecordStore& store, int r, int j, int last,
                       std::vector<ColumnsRun>* left);

// Converts the lines in columns of the runs into their places in the store.
void convert_columns_runs(RecordStore& store, std::span<const ColumnsRun> runs);

}  // namespace obr
