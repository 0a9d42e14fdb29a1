// What a run did, as the report shows it. It observes the run, which tells it each count as it
// becomes known; the batch runner keeps it in memory shared with the data set's process, so
// that a run ended by a diagnostic still leaves behind the counts it had by then. For the
// long form it also adds the data set's events to an events table in the data set's process.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "correction/walk_tally.h"
#include "driver/run_observer.h"

namespace obr {

class EventTable;

// All zero at the start: a flag that is not set marks its counts as unknown. Beside the
// observer's table of functions it holds data only, which the batch's process reads; the
// events table belongs to the data set's process alone.
struct RunReport final : RunObserver {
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

  EventTable* events;  // null when no events are wanted
  // The diagnostic's text after its number, whole, when the run ended by one that fits.
  bool failure_known;
  uint32_t failure_length;
  char failure[16 * 1024];

  bool events_lost;  // a row of the events table could not be written
  int events_error;  // the error of the write that failed
  // The names of the files as the events name them, NUL-terminated.
  char ship_file[16];
  char output_file[32];

  void note_control(std::string_view raw_file_name, double angle_offset,
                    int32_t mode_offset) override {
    copy_name(raw_file_name, raw_file, sizeof raw_file);
    azimuth_offset = angle_offset;
    record_offset = mode_offset;
    control_known = true;
  }
  void note_file_names(std::string_view ship_file_name,
                       std::string_view output_file_name) override {
    copy_name(ship_file_name, ship_file, sizeof ship_file);
    copy_name(output_file_name, output_file, sizeof output_file);
  }
  void note_records(int32_t count) override {
    records = count;
    records_known = true;
  }
  void note_ship_loaded() override { ship_known = true; }
  void note_walk(const WalkTally& tally) override {
    walk = tally;
    walk_known = true;
  }
  void note_output_closed() override { output_closed = true; }

  void note_dropped(const RecordStore& store, int32_t first, ModeLetter mode,
                    uint16_t missing) override;
  void note_run_ending(std::string_view failure) override;
  void irregular_line(const IrregularLine& line) override;
  void fields_overflowed(const RecordStore& store, int i, ModeLetter mode_letter,
                         const CorrectedValues& corrected, int64_t first_line,
                         unsigned count) override;

 private:
  static void copy_name(std::string_view name, char* to, size_t size) {
    const size_t length = name.size() < size ? name.size() : size - 1;
    name.copy(to, length);
    to[length] = '\0';
  }
};

}  // namespace obr
