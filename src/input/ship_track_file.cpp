// The ship track file reader; the pairing with the records is by position alone.
#include "input/ship_track_file.h"

#include <iterator>

#include "input/read_observer.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/free_form/free_form.h"

namespace obr {

// Record r takes the r-th read, counting from 1, so the store's record_count must be set before
// this runs.
void load_ship_track_file(Channel& channel, RecordStore& store, ReadObserver& observer) {
  TraceScope scope(channel.table().trace(), "load_ship_track_file");
  int32_t discarded[4] = {0, 0, 0, 0};
  for (int r = 1; r <= store.record_count; ++r) {
    scope.note("record", r);
    // The first four values share slots that each round overwrites; they are read only so that
    // speed, heading and course fall on the fifth to seventh.
    const FreeFormTarget values[] = {
        FreeFormTarget::of(discarded[0]),        FreeFormTarget::of(discarded[1]),
        FreeFormTarget::of(discarded[2]),        FreeFormTarget::of(discarded[3]),
        FreeFormTarget::of(store.ship_speed[r]), FreeFormTarget::of(store.ship_heading[r]),
        FreeFormTarget::of(store.ship_course[r])};
    LineValues line;
    // A file with fewer reads than records fails the run; whatever follows the last record's read
    // is never looked at.
    const ReadResult result = read_free_form(channel, values, AtEndOfFile::fail_run, &line);
    note_line_fit(observer, InputFile::ship_track_file, line, r, std::ssize(values),
                  TrailingZero::irregular, result);
  }
}

}  // namespace obr
