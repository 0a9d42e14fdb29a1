// What a run tells as it goes about what it does to the data set: the control file's values,
// the records loaded, the lines read irregularly, the triples dropped, the fields written as
// asterisks, the walk's counts and the output closed. The run driver tells it; the report
// listens. This default hears everything and does nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "input/read_observer.h"
#include "output/write_observer.h"
#include "report/walk_tally.h"

namespace obr {

struct RecordStore;

// The names of the run's files as they are opened.
struct OpenedNames {
  std::string_view raw_file;
  std::string_view ship_file;
  std::string_view output_file;
};

class RunObserver : public ReadObserver, public WriteObserver {
 public:
  virtual void control_read(const OpenedNames& /*names*/, double /*angle_offset*/,
                            int32_t /*mode_offset*/) {}
  virtual void records_loaded(int32_t /*count*/) {}
  virtual void ship_track_loaded() {}
  // Bit k of `missing` is the k-th of the triple's nine ship values in the order tested:
  // ship_speed of records i, i + 1, i + 2, then ship_heading, then ship_course.
  virtual void triple_dropped(const RecordStore& /*store*/, int32_t /*first*/, ModeLetter /*mode*/,
                              uint16_t /*missing*/) {}
  virtual void walk_done(const WalkTally& /*tally*/) {}
  virtual void output_closed() {}
  // The last thing before the process ends, however the run ends.
  virtual void run_ending() {}

  void irregular_line(const IrregularLine& /*line*/) override {}
  void fields_overflowed(const RecordStore& /*store*/, int /*i*/, ModeLetter /*mode_letter*/,
                         const CorrectedValues& /*corrected*/, int64_t /*first_line*/,
                         unsigned /*count*/) override {}
};

}  // namespace obr
