// The three standard descriptors held open for the whole run. A program started with one of
// them closed would otherwise get that number for the first file it opens, and a diagnostic
// meant for standard error would be written into a data file.
#pragma once

namespace obr {

// Opens every one of descriptors 0, 1 and 2 that is not open on /dev/null (or, where that
// cannot be opened, on a placeholder that takes no data). Call it before anything is opened.
void hold_standard_descriptors();

}  // namespace obr
