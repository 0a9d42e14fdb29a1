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
#include "textio/fixed_field/f7_3_words.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/fixed_field/fixed_point.h"
#include "textio/fixed_field/layout_writer.h"

namespace obr {

namespace {

void write_header_line1(LineBlock& lines, const RecordStore& store, int r, RecordRole role,
                        unsigned& overflowed) {
  const std::array<int32_t, 7>& v = store.rec_line1[r];
  const int32_t kind = store.rec_kind[r];
  if (role == RecordRole::unchanged) {
    const FieldValue values[] = {kind, v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    overflowed += write_layout_line<HEADER1_LAYOUT>(lines, values);
    return;
  }
  // The fixed azimuth stands in the layout; the record's own azimuth is not written.
  const FieldValue values[] = {kind, v[0], v[2], v[3], v[4], v[5], v[6]};
  if (role == RecordRole::east) {
    overflowed += write_layout_line<HEADER1_AZ90_LAYOUT>(lines, values);
  } else {
    overflowed += write_layout_line<HEADER1_AZ0_LAYOUT>(lines, values);
  }
}

void write_header_line2(LineBlock& lines, const RecordStore& store, int r, unsigned& overflowed) {
  const std::array<int32_t, 8>& v = store.rec_line2[r];
  const FieldValue values[] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  overflowed += write_layout_line<HEADER2_LAYOUT>(lines, values);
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
                                        RecordRole role, const CorrectedValues& corrected,
                                        unsigned& overflowed) {
  uint64_t first;
  int32_t t;
  unsigned wide = 0;  // counted only once the whole line is built from the thousandths
  if (role == RecordRole::unchanged) {
    if (!store.exact_thousandths(r, j, 0, t)) return false;
    first = fixed_point::blank_and_f7_3_of_thousandths(t, wide);
  } else if (!fixed_point::blank_and_f7_3_of(first_sample_value(store, r, j, role, corrected),
                                             first, wide)) {
    return false;
  }
  // The other four straight into the line where each fits its field.
  uint64_t words[4];
  if (!f7_3_words(store.sample_entries(r, j) + 1, 4, RecordStore::last_mark(), words)) {
    for (int k = 1; k < 5; ++k) {
      if (!store.exact_thousandths(r, j, k, t)) return false;
      words[k - 1] = fixed_point::blank_and_f7_3_of_thousandths(t, wide);
    }
  }
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + 8, words, sizeof words);
  std::memcpy(out + 40, " 0", 2);
  overflowed += wide;
  return true;
}

// Every sample line of record r at once, when all its values are in thousandths and fit their
// fields, apart from a corrected first value, which is written from its double; false, with
// nothing written, otherwise. Nearly every record of a data set is written this way.
bool write_sample_lines_at_once(LineBlock& lines, const RecordStore& store, int r, RecordRole role,
                                const CorrectedValues& corrected, unsigned& overflowed) {
  constexpr size_t FIELDS = 5;
  const int n = store.sample_count(r);
  if (n < 1 || n > MAX_SAMPLES) return n == 0;
  uint64_t words[FIELDS * MAX_SAMPLES];
  const size_t count = FIELDS * static_cast<size_t>(n);
  if (!f7_3_words(store.sample_entries(r, 1), count, RecordStore::last_mark(), words)) {
    return false;
  }
  unsigned wide = 0;  // counted only once every line is built
  if (role != RecordRole::unchanged) {
    for (int j = 1; j <= n; ++j) {
      if (!fixed_point::blank_and_f7_3_of(first_sample_value(store, r, j, role, corrected),
                                          words[FIELDS * static_cast<size_t>(j - 1)], wide)) {
        return false;
      }
    }
  }
  // The lines are built here and added to the block in one copy: a helper builds them faster
  // here than in a block that the writing thread has just written out from.
  static_assert(SAMPLE_LAYOUT.line_length == 42);
  constexpr size_t LINE_BYTES = SAMPLE_LAYOUT.line_length + LineBlock::TERMINATOR.size();
  char text[LINE_BYTES * MAX_SAMPLES];
  char* out = text;
  for (size_t k = 0; k < count; k += FIELDS, out += LINE_BYTES) {
    std::memcpy(out, words + k, FIELDS * sizeof(uint64_t));
    std::memcpy(out + 40, " 0", 2);
    std::memcpy(out + 42, LineBlock::TERMINATOR.data(), LineBlock::TERMINATOR.size());
  }
  lines.append_lines({text, static_cast<size_t>(out - text)}, n);
  overflowed += wide;
  return true;
}

std::array<FieldValue, 5> sample_line_values(const RecordStore& store, int r, int j,
                                             RecordRole role, const CorrectedValues& corrected) {
  return {first_sample_value(store, r, j, role, corrected), store.smp2(r, j), store.smp3(r, j),
          store.smp4(r, j), store.smp5(r, j)};
}

void write_sample_line(LineBlock& lines, const RecordStore& store, int r, int j, RecordRole role,
                       const CorrectedValues& corrected, unsigned& overflowed) {
  static_assert(SAMPLE_LAYOUT.line_length == 42);
  char* out = lines.begin_line(SAMPLE_LAYOUT.line_length);
  if (!build_sample_line_from_thousandths(out, store, r, j, role, corrected, overflowed)) {
    const std::array<FieldValue, 5> values = sample_line_values(store, r, j, role, corrected);
    build_layout_line<SAMPLE_LAYOUT>(out, values, overflowed);
  }
  lines.end_line(SAMPLE_LAYOUT.line_length);
}

RecordRole role_in_triple(ModeLetter mode_letter, int place) {
  if (place == 1) return RecordRole::east;
  const bool mode_h = mode_letter == ModeLetter::h;
  return (place == 0) == mode_h ? RecordRole::north : RecordRole::unchanged;
}

// The fields of one line that are written as asterisks, each handed to `field`; the names
// are those of the store's arrays, with the record and the sample in parentheses.
void report_line(const Layout& layout, std::span<const FieldValue> values,
                 const std::string* const names, int64_t line, int record,
                 const OverflowedFieldSink& field) {
  char scratch[64];
  uint64_t overflowed = 0;
  build_fixed_line(scratch, layout, values, &overflowed);
  for (size_t k = 0; k < values.size(); ++k) {
    if ((overflowed >> k) & 1) field(line, record, names[k], values[k]);
  }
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

unsigned format_output_record(LineBlock& lines, const RecordStore& store, int r, RecordRole role,
                              const CorrectedValues& corrected) {
  unsigned overflowed = 0;
  write_header_line1(lines, store, r, role, overflowed);
  write_header_line2(lines, store, r, overflowed);
  if (write_sample_lines_at_once(lines, store, r, role, corrected, overflowed)) return overflowed;
  const int n = store.sample_count(r);
  for (int j = 1; j <= n; ++j) write_sample_line(lines, store, r, j, role, corrected, overflowed);
  return overflowed;
}

unsigned format_triple(LineBlock& lines, const RecordStore& store, int i, ModeLetter mode_letter,
                       const CorrectedValues& corrected) {
  unsigned overflowed = 0;
  for (int place = 0; place < 3; ++place) {
    overflowed += format_output_record(lines, store, i + place, role_in_triple(mode_letter, place),
                                       corrected);
  }
  return overflowed;
}

void list_overflowed_fields(const RecordStore& store, int i, ModeLetter mode_letter,
                            const CorrectedValues& corrected, int64_t first_line,
                            const OverflowedFieldSink& field) {
  int64_t line = first_line;
  for (int place = 0; place < 3; ++place) {
    const int r = i + place;
    const RecordRole role = role_in_triple(mode_letter, place);
    const std::string rec = std::to_string(r);
    const std::array<int32_t, 7>& v1 = store.rec_line1[r];
    std::string names1[8] = {"rec_kind(" + rec + ")"};
    for (int k = 1; k <= 7; ++k) names1[k] = "rec_line1(" + rec + "," + std::to_string(k) + ")";
    if (role == RecordRole::unchanged) {
      const FieldValue values[] = {
          store.rec_kind[r], v1[0], v1[1], v1[2], v1[3], v1[4], v1[5], v1[6]};
      report_line(HEADER1_LAYOUT, values, names1, line++, r, field);
    } else {
      // The azimuth, rec_line1(r,2), is not written in these roles.
      const FieldValue values[] = {store.rec_kind[r], v1[0], v1[2], v1[3], v1[4], v1[5], v1[6]};
      const std::string names[] = {names1[0], names1[1], names1[3], names1[4],
                                   names1[5], names1[6], names1[7]};
      report_line(role == RecordRole::east ? HEADER1_AZ90_LAYOUT : HEADER1_AZ0_LAYOUT, values,
                  names, line++, r, field);
    }
    const std::array<int32_t, 8>& v2 = store.rec_line2[r];
    const FieldValue values2[] = {v2[0], v2[1], v2[2], v2[3], v2[4], v2[5], v2[6], v2[7]};
    std::string names2[8];
    for (int k = 1; k <= 8; ++k) names2[k - 1] = "rec_line2(" + rec + "," + std::to_string(k) + ")";
    report_line(HEADER2_LAYOUT, values2, names2, line++, r, field);
    const int n = store.sample_count(r);
    for (int j = 1; j <= n; ++j) {
      const std::string sample = std::to_string(j);
      const std::string names[] = {
          role == RecordRole::unchanged ? "smp1(" + rec + "," + sample + ")"
          : role == RecordRole::east    ? "corrected_east(" + sample + ")"
                                        : "corrected_north(" + sample + ")",
          "smp2(" + rec + "," + sample + ")", "smp3(" + rec + "," + sample + ")",
          "smp4(" + rec + "," + sample + ")", "smp5(" + rec + "," + sample + ")"};
      report_line(SAMPLE_LAYOUT, sample_line_values(store, r, j, role, corrected), names, line++, r,
                  field);
    }
  }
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
