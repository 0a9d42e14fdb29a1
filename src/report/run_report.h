// What a run did, as the report shows it. The run driver fills it as each count becomes
// known; the batch runner keeps it in memory shared with the data set's process, so that a
// run ended by a diagnostic still leaves behind the counts it had by then.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "report/walk_tally.h"
#include "store/record_store.h"

namespace obr {

// A triple dropped for a missing ship value. Bit k of `missing` is the k-th of its nine ship
// values in the order tested: ship_speed of records i, i + 1, i + 2, then ship_heading, then
// ship_course.
struct DroppedTriple {
  int32_t first_record;
  ModeLetter mode;
  uint16_t missing;
};

// Plain data, all zero at the start: a flag that is not set marks its counts as unknown.
struct RunReport {
  bool control_known;
  char raw_file[16];  // the raw record file's name as opened, NUL-terminated
  double azimuth_offset;
  int32_t record_offset;

  bool records_known;
  int32_t records;

  bool walk_known;
  WalkTally walk;
  bool output_closed;  // `written` counts triples in a closed output file only

  int32_t dropped_listed;
  DroppedTriple dropped[MAX_RECORDS];  // a walk finds fewer triples than records

  void note_control(std::string_view raw_file_name, double angle_offset, int32_t mode_offset) {
    const size_t length =
        raw_file_name.size() < sizeof raw_file ? raw_file_name.size() : sizeof raw_file - 1;
    raw_file_name.copy(raw_file, length);
    raw_file[length] = '\0';
    azimuth_offset = angle_offset;
    record_offset = mode_offset;
    control_known = true;
  }
  void note_records(int32_t count) {
    records = count;
    records_known = true;
  }
  void note_dropped(int32_t first, ModeLetter mode, uint16_t missing) {
    if (dropped_listed < MAX_RECORDS) dropped[dropped_listed++] = {first, mode, missing};
  }
  void note_walk(const WalkTally& tally) {
    walk = tally;
    walk_known = true;
  }
  void note_output_closed() { output_closed = true; }
};

}  // namespace obr
