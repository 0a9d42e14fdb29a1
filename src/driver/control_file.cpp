// Reading the control file.
#include "driver/control_file.h"

#include "formats/file_layouts.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/free_form/free_form.h"

namespace obr {

// Reads the control file in four steps that follow the order of its contents, so they cannot be
// rearranged, and turns the file number into the fixed-width text that the file names are composed
// from.
ControlData read_control_file(Channel& channel) {
  TraceScope scope(channel.table().trace(), "read_control_file");
  ControlData control;
  const std::span<char> names[] = {control.name_part1, control.name_part2};
  read_fixed_line(channel, CONTROL_NAMES_LAYOUT, names);

  const FreeFormTarget number[] = {FreeFormTarget::of(control.file_number)};
  read_free_form(channel, number, AtEndOfFile::fail_run);

  // With no targets nothing is stored; without this read the offset and integers would be looked
  // for in the ignored line.
  read_free_form(channel, {}, AtEndOfFile::fail_run);

  // The targets are filled in the order listed, so the fifth value read lands in ints[3], which
  // mode_offset() returns.
  std::array<int32_t, 6>& ints = control.control_ints;
  const FreeFormTarget values[] = {FreeFormTarget::of(control.angle_offset),
                                   FreeFormTarget::of(ints[0]),
                                   FreeFormTarget::of(ints[1]),
                                   FreeFormTarget::of(ints[2]),
                                   FreeFormTarget::of(ints[3]),
                                   FreeFormTarget::of(ints[4]),
                                   FreeFormTarget::of(ints[5])};
  read_free_form(channel, values, AtEndOfFile::fail_run);
  return control;
}

// The array starts uninitialised and is filled by the formatting: 7 gives 007, and 1000 gives
// three asterisks.
std::array<char, 3> file_number_text(int32_t file_number) {
  std::array<char, 3> text;
  const FieldValue value[] = {file_number};
  format_fixed_text(FILE_NUMBER_LAYOUT, value, text);
  return text;
}

}  // namespace obr
