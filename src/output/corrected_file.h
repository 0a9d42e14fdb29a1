// The corrected record file: its header line, then for each processed triple the triple's
// three records, one unchanged and two with a corrected component in place of their first
// sample values and a fixed azimuth (90 for east, 0 for north).
#pragma once

#include <string_view>

namespace obr {

class Channel;
struct RecordStore;

enum class RecordRole { unchanged, east, north };

// Opens the output channel on the file and writes header_text as its first line.
void open_output_file(Channel& channel, std::string_view output_file_name,
                      const RecordStore& store);

// Writes records i, i + 1 and i + 2 in the roles of the mode: l gives unchanged, east, north;
// h gives north, east, unchanged.
void write_triple(Channel& channel, const RecordStore& store, int i, char mode_letter);

// Writes record r: header line 1 by its role, header line 2, and its own sample_count sample
// lines, whose first value the role chooses.
void write_output_record(Channel& channel, const RecordStore& store, int r, RecordRole record_role);

// Closes the output channel, keeping the file.
void close_output_file(Channel& channel);

}  // namespace obr
