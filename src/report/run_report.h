// What a run did, as the report's line of a data set shows it. The report observer fills it as
// each count becomes known; the batch runner keeps it in memory shared with the data set's
// process, so that a run ended by a diagnostic still leaves behind the counts it had by then.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/walk_tally.h"

namespace obr {

// Plain data, all zero at the start: a flag that is not set marks its counts as unknown.
struct RunReport {
  bool control_known;
  char raw_file[16];  // the raw record file's name as opened, NUL-terminated
  double azimuth_offset;
  int32_t record_offset;

  bool records_known;
  int32_t records;

  bool ship_known;          // the ship track file read to its last record
  int64_t irregular_lines;  // of the raw record file and the ship track file

  bool walk_known;
  WalkTally walk;
  int64_t overflowed;  // fields of the triples handed to the output, written as asterisks
  bool output_closed;  // `written` and `overflowed` count a closed output file only

  bool events_lost;  // a row of the events table could not be written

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
  void note_irregular_line() { irregular_lines += 1; }
  void note_ship_loaded() { ship_known = true; }
  void note_overflowed(unsigned count) { overflowed += count; }
  void note_walk(const WalkTally& tally) {
    walk = tally;
    walk_known = true;
  }
  void note_output_closed() { output_closed = true; }
};

}  // namespace obr
