// What the readers of the input files tell about the lines they read, for the report: the
// reads whose first line did not carry exactly the values that its layout holds. The values
// are read all the same, as the free-form reader reads them.
#pragma once

#include <cstdint>

#include "textio/free_form/free_form.h"

namespace obr {

enum class InputFile : uint8_t { raw_record_file, ship_track_file };

struct IrregularLine {
  InputFile file;
  int64_t line;      // the read's first line; a read that takes more lines counts once
  int32_t record;    // the record being read
  int32_t found;     // the values on the line
  int32_t expected;  // the values its layout holds (a sample line may add a trailing 0)
};

class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  virtual void irregular_line(const IrregularLine& line) = 0;
};

// Whether a line may carry one value more than expected, a 0: a sample line may, as the
// corrected file writes it.
enum class TrailingZero { irregular, allowed };

// Tells the observer of the read's first line unless it held `expected` values, or those and
// a trailing 0 where it is allowed. A read that met the end of the file before any value
// (blank lines at the end) is no irregular line.
inline void note_line_fit(ReadObserver& observer, InputFile file, const LineValues& first,
                          int32_t record, int32_t expected, TrailingZero zero, ReadResult result) {
  if (first.number == 0 || (result == ReadResult::end_of_file && first.count == 0)) return;
  if (first.count == expected ||
      (zero == TrailingZero::allowed && first.count == expected + 1 && first.last_is_zero))
    return;
  observer.irregular_line({file, first.number, record, first.count, expected});
}

}  // namespace obr
