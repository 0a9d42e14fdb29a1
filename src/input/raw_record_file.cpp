// The raw record file reader. Each read of a record starts on a fresh line through the
// free-form reader, so the file's line structure is never checked.
#include "input/raw_record_file.h"

#include <string>
#include <string_view>

#include "formats/file_layouts.h"
#include "input/read_observer.h"
#include "input/sample_line.h"
#include "run_end/diagnostics.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/free_form/free_form.h"

namespace obr {

namespace {

// Ends the run, so load_record needs no return path after calling it. Record and count are
// formatted here, while %d and %s stay in the text as placeholders for the unit and file.
[[noreturn]] void fail_too_many_samples(Channel& channel, int record, int32_t count) {
  fail_run_with_message(channel, Diagnostic::too_many_samples,
                        "too many samples in record " + std::to_string(record) + " (" +
                            std::to_string(count) + " > " + std::to_string(MAX_SAMPLES) +
                            "), unit %d, file %s");
}

constexpr int32_t HEADER_VALUES = 8;

// Reads record r; false when the file ended inside it.
bool load_record(Channel& channel, RecordStore& store, int r, ReadObserver& observer) {
  std::array<int32_t, 7>& line1 = store.rec_line1[r];
  const FreeFormTarget first[] = {
      FreeFormTarget::of(store.rec_kind[r]), FreeFormTarget::of(line1[0]),
      FreeFormTarget::of(line1[1]),          FreeFormTarget::of(line1[2]),
      FreeFormTarget::of(line1[3]),          FreeFormTarget::of(line1[4]),
      FreeFormTarget::of(line1[5]),          FreeFormTarget::of(line1[6])};
  LineValues line;
  ReadResult result = read_free_form(channel, first, AtEndOfFile::return_end, &line);
  store.rec_first_line[r] = line.number;
  // Told before the end-of-file test, so a header line cut short by the end of the file is still
  // reported.
  note_line_fit(observer, InputFile::raw_record_file, line, r, HEADER_VALUES,
                TrailingZero::irregular, result);
  if (result == ReadResult::end_of_file) return false;

  std::array<int32_t, 8>& line2 = store.rec_line2[r];
  const FreeFormTarget second[] = {FreeFormTarget::of(line2[0]), FreeFormTarget::of(line2[1]),
                                   FreeFormTarget::of(line2[2]), FreeFormTarget::of(line2[3]),
                                   FreeFormTarget::of(line2[4]), FreeFormTarget::of(line2[5]),
                                   FreeFormTarget::of(line2[6]), FreeFormTarget::of(line2[7])};
  result = read_free_form(channel, second, AtEndOfFile::return_end, &line);
  note_line_fit(observer, InputFile::raw_record_file, line, r, HEADER_VALUES,
                TrailingZero::irregular, result);
  if (result == ReadResult::end_of_file) return false;

  // Checked before any sample is stored, because the sample arrays are sized by MAX_SAMPLES. A
  // count of zero or less skips the loop, and the record still counts as loaded.
  const int32_t count = store.sample_count(r);
  if (count > MAX_SAMPLES) fail_too_many_samples(channel, r, count);
  for (int j = 1; j <= count; ++j) {
    // Takes a run of lines in columns, then leaves the line that stopped it to read_sample_line.
    // With count 5 and three lines taken at j = 1, j becomes 4, sample 4 is read singly, and the
    // next pass starts at 5. Had all five been taken, j would be 6 and the loop ends.
    j += take_columns_lines(channel, store, r, j, count);
    if (j > count) break;
    if (!read_sample_line(channel, store, r, j, observer)) return false;
  }
  return true;
}

}  // namespace

void load_raw_record_file(Channel& channel, RecordStore& store, ReadObserver& observer,
                          RecordsAhead* ahead) {
  TraceScope scope(channel.table().trace(), "load_raw_record_file");
  const std::span<char> header(store.header_text);
  read_fixed_line(channel, FILE_HEADER_LAYOUT, std::span<const std::span<char>>(&header, 1));
  int loaded = 0;
  if (ahead != nullptr) {
    // Must follow the header line's read, since the channel's offset and line number then mark
    // where the first record starts.
    const TakenRecords taken = ahead->take(channel.input_offset(), channel.line_number());
    channel.resume_input(taken.offset, taken.lines, taken.failed);
    loaded = taken.records;
  }
  // Goes on after the records taken ahead; if those already reach MAX_RECORDS, nothing more is
  // read.
  for (int r = loaded + 1; r <= MAX_RECORDS; ++r) {
    scope.note("record", r);
    if (!load_record(channel, store, r, observer)) break;
    loaded = r;
  }
  // Slot loaded + 1 may hold values of a record cut short; this count leaves it out.
  store.record_count = loaded;
}

}  // namespace obr
