// The three file names composed from the control file, each a plain concatenation of its
// fixed-width parts, blanks included.
#pragma once

#include <string>

#include "driver/control_file.h"

namespace obr {

struct FileNames {
  std::string raw_file_name;     // name_part1, name_part2, file number, ".raw": 12 characters
  std::string ship_file_name;    // "shipcr", file number, ".dat": 13 characters
  std::string output_file_name;  // the raw file's 12 characters inside ./corrected/
};

FileNames compose_file_names(const ControlData& control);

}  // namespace obr
