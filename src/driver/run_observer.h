// What the run tells about its work as it goes: the counts and the events that the report
// shows, among them what the readers tell of irregular lines and the writer of fields written
// as asterisks. Every notice does nothing here; the report overrides them.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "correction/walk_tally.h"
#include "input/read_observer.h"
#include "output/write_observer.h"

namespace obr {

class RunObserver : public ReadObserver, public WriteObserver {
 public:
  // The control file is read: the raw record file's name, the azimuth offset and the
  // record offset of mode h.
  virtual void note_control(std::string_view /*raw_file_name*/, double /*angle_offset*/,
                            int32_t /*mode_offset*/) {}
  // The names of the ship track file and of the corrected file as they are opened.
  virtual void note_file_names(std::string_view /*ship_file_name*/,
                               std::string_view /*output_file_name*/) {}
  // The raw record file is loaded.
  virtual void note_records(int32_t /*count*/) {}
  // The ship track file is read to its last record.
  virtual void note_ship_loaded() {}
  // A triple is dropped for missing ship values: bit k of `missing` is the k-th of its nine
  // ship values in the order tested. The store tells on which line the triple begins.
  virtual void note_dropped(const RecordStore& /*store*/, int32_t /*first*/, ModeLetter /*mode*/,
                            uint16_t /*missing*/) {}
  // The walk over the triples is done.
  virtual void note_walk(const WalkTally& /*tally*/) {}
  // The output file is closed, with every line written.
  virtual void note_output_closed() {}
  // The last thing before the process ends, however the run ends: `failure` is the text of
  // the diagnostic after its number, or empty.
  virtual void note_run_ending(std::string_view /*failure*/) {}

  void irregular_line(const IrregularLine& /*line*/) override {}
  void fields_overflowed(const RecordStore& /*store*/, int /*i*/, ModeLetter /*mode_letter*/,
                         const CorrectedValues& /*corrected*/, int64_t /*first_line*/,
                         unsigned /*count*/) override {}
};

}  // namespace obr
