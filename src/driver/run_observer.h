// What the run tells about its work as it goes: the counts that the report shows. Every
// notice does nothing here; the report overrides them to keep the counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "correction/triple_selection.h"
#include "correction/walk_tally.h"

namespace obr {

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The control file is read: the raw record file's name, the azimuth offset and the
  // record offset of mode h.
  virtual void note_control(std::string_view /*raw_file_name*/, double /*angle_offset*/,
                            int32_t /*mode_offset*/) {}
  // The raw record file is loaded.
  virtual void note_records(int32_t /*count*/) {}
  // A triple is dropped for missing ship values: bit k of `missing` is the k-th of its nine
  // ship values in the order tested.
  virtual void note_dropped(int32_t /*first*/, ModeLetter /*mode*/, uint16_t /*missing*/) {}
  // The walk over the triples is done.
  virtual void note_walk(const WalkTally& /*tally*/) {}
  // The output file is closed, with every line written.
  virtual void note_output_closed() {}
};

}  // namespace obr
