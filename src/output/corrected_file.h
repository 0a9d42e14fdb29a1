// The corrected record file: its header line, then for each processed triple the triple's
// three records, one unchanged and two with a corrected component in place of their first
// sample values and a fixed azimuth (90 for east, 0 for north).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "correction/triple_selection.h"
#include "store/record_store.h"
#include "textio/channels/file_identity.h"

namespace obr {

class Channel;
class LineBlock;

enum class RecordRole { unchanged, east, north };

// The corrected components of a triple's samples, as the correction left them in the store.
struct CorrectedValues {
  std::array<double, MAX_SAMPLES + 1> north;
  std::array<double, MAX_SAMPLES + 1> east;
};

// Opens the output channel on the file and writes header_text as its first line. A file that
// is one of `inputs` is refused before it is opened (open_output_channel).
void open_output_file(Channel& channel, std::string_view output_file_name, const RecordStore& store,
                      std::span<const FileIdentity> inputs);
// The same write of the header line alone, on a channel already open, and flushed at once.
void write_output_header(Channel& channel, const RecordStore& store);

// The lines of records i, i + 1 and i + 2 in the roles of the mode: l gives unchanged, east,
// north; h gives north, east, unchanged. Returns the fields written as asterisks.
unsigned format_triple(LineBlock& lines, const RecordStore& store, int i, ModeLetter mode_letter,
                       const CorrectedValues& corrected);

// The highest position of the corrected arrays that format_triple reads: the larger
// sample_count of the east record and of the north record.
int corrected_positions_read(const RecordStore& store, int i, ModeLetter mode_letter);

// The most bytes that the lines of a triple can take: three records of the most samples.
size_t most_triple_bytes();

// The lines of record r: header line 1 by its role, header line 2, and its own sample_count
// sample lines, whose first value the role chooses. Returns the fields written as asterisks.
unsigned format_output_record(LineBlock& lines, const RecordStore& store, int r, RecordRole role,
                              const CorrectedValues& corrected);

// One field written as asterisks: the output line it stands on, the record written there, the
// field's name in the store's terms ("smp3(12,5)", "rec_line1(12,3)", "corrected_east(5)")
// and its value.
struct FieldValue;
using OverflowedFieldSink =
    std::function<void(int64_t line, int record, const std::string& name, const FieldValue& value)>;

// Hands every field of triple i that format_triple writes as asterisks to `field`, in the
// order of the lines; the triple's first line is line `first_line` of the file.
void list_overflowed_fields(const RecordStore& store, int i, ModeLetter mode_letter,
                            const CorrectedValues& corrected, int64_t first_line,
                            const OverflowedFieldSink& field);

// Closes the output channel, keeping the file.
void close_output_file(Channel& channel);

}  // namespace obr
