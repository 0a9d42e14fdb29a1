// Writing the corrected file through its fixed-field layouts.
#include "output/corrected_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/file_layouts.h"
#include "store/record_store.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/line_block.h"
#include "textio/channels/open_file.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/fixed_field/fixed_point.h"
#include "textio/fixed_field/layout_writer.h"

namespace obr {

namespace {

void write_header_line1(LineBlock& lines, const RecordStore& store, int r, RecordRole role) {
  const std::array<int32_t, 7>& v = store.rec_line1[r];
  const int32_t kind = store.rec_kind[r];
  if (role == RecordRole::unchanged) {
    const FieldValue values[] = {kind, v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    write_layout_line<HEADER1_LAYOUT>(lines, values);
    return;
  }
  // The fixed azimuth stands in the layout; the record's own azimuth is not written.
  const FieldValue values[] = {kind, v[0], v[2], v[3], v[4], v[5], v[6]};
  if (role == RecordRole::east) {
    write_layout_line<HEADER1_AZ90_LAYOUT>(lines, values);
  } else {
    write_layout_line<HEADER1_AZ0_LAYOUT>(lines, values);
  }
}

void write_header_line2(LineBlock& lines, const RecordStore& store, int r) {
  const std::array<int32_t, 8>& v = store.rec_line2[r];
  const FieldValue values[] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  write_layout_line<HEADER2_LAYOUT>(lines, values);
}

double first_sample_value(const RecordStore& store, int r, int j, RecordRole role,
                          const CorrectedValues& corrected) {
  switch (role) {
    case RecordRole::east:
      return corrected.east[j];
    case RecordRole::north:
      return corrected.north[j];
    case RecordRole::unchanged:
      break;
  }
  return store.smp1(r, j);
}

// A sample line straight from the store's thousandths (and the first value's double for a
// record that carries a corrected component), as the layout writer would write it; false,
// with nothing written, when a value is not in thousandths or beyond the word writer.
bool build_sample_line_from_thousandths(char* out, const RecordStore& store, int r, int j,
                                        RecordRole role, const CorrectedValues& corrected) {
  uint64_t words[5];
  int32_t t;
  if (role == RecordRole::unchanged) {
    if (!store.exact_thousandths(r, j, 0, t)) return false;
    words[0] = fixed_point::blank_and_f7_3_of_thousandths(t);
  } else if (!fixed_point::blank_and_f7_3_of(first_sample_value(store, r, j, role, corrected),
                                             words[0])) {
    return false;
  }
  for (int k = 1; k < 5; ++k) {
    if (!store.exact_thousandths(r, j, k, t)) return false;
    words[k] = fixed_point::blank_and_f7_3_of_thousandths(t);
  }
  std::memcpy(out, words, sizeof words);
  std::memcpy(out + sizeof words, " 0", 2);
  return true;
}

void write_sample_line(LineBlock& lines, const RecordStore& store, int r, int j, RecordRole role,
                       const CorrectedValues& corrected) {
  static_assert(SAMPLE_LAYOUT.line_length == 42);
  char* out = lines.begin_line(SAMPLE_LAYOUT.line_length);
  if (!build_sample_line_from_thousandths(out, store, r, j, role, corrected)) {
    const FieldValue values[] = {first_sample_value(store, r, j, role, corrected), store.smp2(r, j),
                                 store.smp3(r, j), store.smp4(r, j), store.smp5(r, j)};
    build_layout_line<SAMPLE_LAYOUT>(out, values);
  }
  lines.end_line(SAMPLE_LAYOUT.line_length);
}

}  // namespace

void open_output_file(Channel& channel, std::string_view output_file_name, const RecordStore& store,
                      std::span<const FileIdentity> inputs) {
  TraceScope scope(channel.table().trace(), "open_output_file");
  open_output_channel(channel, output_file_name, inputs);
  write_output_header(channel, store);
}

void write_output_header(Channel& channel, const RecordStore& store) {
  const FieldValue header[] = {
      std::string_view(store.header_text.data(), store.header_text.size())};
  write_layout_line<FILE_HEADER_LAYOUT>(channel, header);
  // The header line goes out at once, so a file that refuses writing fails here, before the
  // ship track file is read.
  channel.flush();
}

void format_output_record(LineBlock& lines, const RecordStore& store, int r, RecordRole role,
                          const CorrectedValues& corrected) {
  write_header_line1(lines, store, r, role);
  write_header_line2(lines, store, r);
  const int n = store.sample_count(r);
  for (int j = 1; j <= n; ++j) write_sample_line(lines, store, r, j, role, corrected);
}

void format_triple(LineBlock& lines, const RecordStore& store, int i, ModeLetter mode_letter,
                   const CorrectedValues& corrected) {
  const bool mode_h = mode_letter == ModeLetter::h;
  format_output_record(lines, store, i, mode_h ? RecordRole::north : RecordRole::unchanged,
                       corrected);
  format_output_record(lines, store, i + 1, RecordRole::east, corrected);
  format_output_record(lines, store, i + 2, mode_h ? RecordRole::unchanged : RecordRole::north,
                       corrected);
}

int corrected_positions_read(const RecordStore& store, int i, ModeLetter mode_letter) {
  const int north = mode_letter == ModeLetter::h ? i : i + 2;
  return std::max({0, store.sample_count(i + 1), store.sample_count(north)});
}

size_t most_triple_bytes() {
  return 3 * (HEADER1_LAYOUT.line_length + 2 + HEADER2_LAYOUT.line_length + 2 +
              MAX_SAMPLES * (SAMPLE_LAYOUT.line_length + 2));
}

void close_output_file(Channel& channel) {
  TraceScope scope(channel.table().trace(), "close_output_file");
  channel.close();
}

}  // namespace obr
