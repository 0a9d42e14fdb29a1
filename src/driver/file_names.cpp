// Composing the file names. The output file keeps the raw file's 12-character name inside the
// subdirectory corrected, with the separator of this platform.
#include "driver/file_names.h"

#include <string_view>

namespace obr {

namespace {

std::string_view text_of(const auto& chars) {
  return std::string_view(chars.data(), chars.size());
}

}  // namespace

FileNames compose_file_names(const ControlData& control) {
  const std::array<char, 3> number = file_number_text(control.file_number);
  FileNames names;
  names.raw_file_name.append(text_of(control.name_part1))
      .append(text_of(control.name_part2))
      .append(text_of(number))
      .append(".raw");
  names.ship_file_name.append("shipcr").append(text_of(number)).append(".dat");
  names.output_file_name.append("./corrected/").append(names.raw_file_name);
  return names;
}

}  // namespace obr
