// What the writer of the corrected file tells about the triples it writes, for the report:
// the fields that a triple's lines show as asterisks. Told in the order of the file, once the
// triple's lines are handed to the file, and only for triples that have such fields.
#pragma once

#include <cstdint>

#include "correction/triple_selection.h"

namespace obr {

struct CorrectedValues;
struct RecordStore;

class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // Triple i, whose first line is line `first_line` of the file, has `count` fields written
  // as asterisks; `corrected` are the values it was written with.
  virtual void fields_overflowed(const RecordStore& store, int i, ModeLetter mode_letter,
                                 const CorrectedValues& corrected, int64_t first_line,
                                 unsigned count) = 0;
};

}  // namespace obr
