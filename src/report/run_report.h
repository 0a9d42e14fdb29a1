// What a run did, as the report shows it. It observes the run, which tells it each count as it
// becomes known; the batch runner keeps it in memory shared with the data set's process, so
// that a run ended by a diagnostic still leaves behind the counts it had by then.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "correction/walk_tally.h"
#include "driver/run_observer.h"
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

// All zero at the start: a flag that is not set marks its counts as unknown. Beside the
// observer's table of functions it holds data only, which the batch's process reads.
struct RunReport final : RunObserver {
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

  void note_control(std::string_view raw_file_name, double angle_offset,
                    int32_t mode_offset) override {
    const size_t length =
        raw_file_name.size() < sizeof raw_file ? raw_file_name.size() : sizeof raw_file - 1;
    raw_file_name.copy(raw_file, length);
    raw_file[length] = '\0';
    azimuth_offset = angle_offset;
    record_offset = mode_offset;
    control_known = true;
  }
  void note_records(int32_t count) override {
    records = count;
    records_known = true;
  }
  void note_dropped(int32_t first, ModeLetter mode, uint16_t missing) override {
    if (dropped_listed < MAX_RECORDS) dropped[dropped_listed++] = {first, mode, missing};
  }
  void note_walk(const WalkTally& tally) override {
    walk = tally;
    walk_known = true;
  }
  void note_output_closed() override { output_closed = true; }
};

}  // namespace obr
