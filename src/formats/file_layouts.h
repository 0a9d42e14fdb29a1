// The fixed-field layouts of the system's files, written in the layout notation so that the
// file formats can be read off here.
#pragma once

#include "textio/fixed_field/layout.h"

namespace obr {

// Control file, line 1: name_part1 and name_part2.
inline constexpr Layout CONTROL_NAMES_LAYOUT = make_layout("(A3,1X,A2)");
// Raw record file, line 1, read into header_text; written again as the corrected file's line 1.
inline constexpr Layout FILE_HEADER_LAYOUT = make_layout("(A55)");
// The file number in the three characters of file_number_text.
inline constexpr Layout FILE_NUMBER_LAYOUT = make_layout("(I3.3)");
// First header line of an output record: kind, tilt, azimuth and five further values.
inline constexpr Layout HEADER1_LAYOUT = make_layout("(I2,1X,I2,1X,I3,1X,I2,1X,I3,3(1X,I2))");
// The same with the azimuth written as 90 or as 0.
inline constexpr Layout HEADER1_AZ90_LAYOUT = make_layout("(I2,1X,I2,'  90 ',I2,1X,I3,3(1X,I2))");
inline constexpr Layout HEADER1_AZ0_LAYOUT = make_layout("(I2,1X,I2,'   0 ',I2,1X,I3,3(1X,I2))");
// Second header line of an output record; its fifth value is the sample count.
inline constexpr Layout HEADER2_LAYOUT = make_layout("(I3,1X,I4,4(1X,I3),1X,I2,1X,I4)");
// Sample line of an output record: five reals and a fixed 0.
inline constexpr Layout SAMPLE_LAYOUT = make_layout("(5(1X,F7.3),1X,'0')");

}  // namespace obr
