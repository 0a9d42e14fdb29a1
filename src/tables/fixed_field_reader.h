// Reading back a line that a fixed-field layout wrote: every column in its place, blanks where
// the layout passes over columns, its literals as they stand, and each Iw or Fw.d field a
// right-justified number or a field of asterisks (a value that was too wide for it).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "textio/fixed_field/layout.h"

namespace obr {

struct ReadField {
  double value = 0.0;  // an Iw field's integer as a double, which holds it exactly
  bool overflowed = false;
};

// Fills one ReadField for each Iw and Fw.d item of the layout; false when the line is not one
// that the layout writes. The layout has no Aw items, and `fields` room for its data items.
bool read_layout_line(const Layout& layout, std::string_view line, std::span<ReadField> fields);

}  // namespace obr
