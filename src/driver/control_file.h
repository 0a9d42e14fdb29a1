// The control file obr.inp: the data set's name parts and file number, and the run's azimuth
// offset and six further integers, of which the fourth is the record offset of mode h.
#pragma once

#include <array>
#include <cstdint>

namespace obr {

class Channel;

inline constexpr char CONTROL_FILE_NAME[] = "obr.inp";

struct ControlData {
  std::array<char, 3> name_part1{' ', ' ', ' '};
  std::array<char, 2> name_part2{' ', ' '};
  int32_t file_number = 0;
  double angle_offset = 0.0;
  std::array<int32_t, 6> control_ints{};  // control_ints[3] is the fourth: the mode-h offset

  int32_t mode_offset() const { return control_ints[3]; }
};

// Reads the four reads of the control file from the channel: the name line in fixed fields,
// the file number, one ignored line, then the offset and the six integers.
ControlData read_control_file(Channel& channel);

// file_number in the field I3.3: three digits with leading zeros, or "***" outside 0 to 999.
std::array<char, 3> file_number_text(int32_t file_number);

}  // namespace obr
