// Reading the corrected file back through the layouts that wrote it. Its records come in
// triples whose roles follow from the mode and the place in the triple, as the writer gives
// them: mode l is unchanged, east, north; mode h is north, east, unchanged.
#include "tables/corrected_table.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "formats/file_layouts.h"
#include "run_end/diagnostics.h"
#include "tables/fixed_field_reader.h"
#include "tables/table_columns.h"
#include "tables/tsv_output.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"

namespace obr {

namespace {

constexpr const char* ROLE_NAMES[2][3] = {{"unchanged", "east", "north"},
                                          {"north", "east", "unchanged"}};
constexpr int EAST_AZIMUTH = 90;
constexpr int NORTH_AZIMUTH = 0;

[[noreturn]] void fail_not_corrected(Channel& channel, int64_t line, const std::string& what) {
  fail_run_with_message(
      channel, Diagnostic::syntax,
      "line " + std::to_string(line) + " is no " + what + " of a corrected file, unit %d, file %s");
}

std::string_view next_line_or_fail(Channel& channel, const char* what) {
  std::string_view line;
  if (!channel.next_line(line)) fail_not_corrected(channel, channel.line_number() + 1, what);
  return line;
}

struct CorrectedRecord {
  std::array<ReadField, 8> header1;  // kind, tilt, azimuth and five further values
  std::array<ReadField, 8> header2;  // the fifth is the sample count
  int64_t line = 0;                  // of its first header line
  // A count too wide for its field is one below -99, so the record has no sample lines.
  int sample_lines() const {
    const ReadField& count = header2[4];
    return count.overflowed || count.value < 0 ? 0 : static_cast<int>(count.value);
  }
};

class CorrectedTableWriter {
 public:
  explicit CorrectedTableWriter(Channel& channel)
      : channel_(channel), out_(CORRECTED_TABLE_COLUMNS) {}

  void write() {
    std::string_view header = next_line_or_fail(channel_, "file header line");
    if (header.size() != HEADER_TEXT_COLUMNS) fail_not_corrected(channel_, 1, "file header line");
    std::string_view line;
    while (channel_.next_line(line)) write_record(line);
    if (record_ % 3 != 0) {
      fail_run_with_message(channel_, Diagnostic::syntax,
                            "the file ends inside triple " + std::to_string(record_ / 3 + 1) +
                                ", at line " + std::to_string(channel_.line_number() + 1) +
                                ", so it is no corrected file, unit %d, file %s");
    }
    out_.finish();
  }

 private:
  static constexpr size_t HEADER_TEXT_COLUMNS = FILE_HEADER_LAYOUT.line_length;

  void write_record(std::string_view line) {
    CorrectedRecord record;
    record.line = channel_.line_number();
    // The header line with a fixed azimuth reads as one with the azimuth in its field.
    if (!read_layout_line(HEADER1_LAYOUT, line, record.header1))
      fail_not_corrected(channel_, record.line, "first record header line");
    if (!read_layout_line(HEADER2_LAYOUT, next_line_or_fail(channel_, "second record header line"),
                          record.header2))
      fail_not_corrected(channel_, channel_.line_number(), "second record header line");
    const int place = record_ % 3;
    if (place == 0) settle_mode(record);
    check_role(record, place);
    ++record_;
    const int count = record.sample_lines();
    if (count == 0) {
      write_row(record, place, 0, nullptr);
      return;
    }
    for (int j = 1; j <= count; ++j) {
      std::array<ReadField, 5> samples;
      if (!read_layout_line(SAMPLE_LAYOUT, next_line_or_fail(channel_, "sample line"), samples))
        fail_not_corrected(channel_, channel_.line_number(), "sample line");
      write_row(record, place, j, &samples);
    }
  }

  // Kind 2 opens a triple of mode l, kind 4 one of mode h.
  void settle_mode(const CorrectedRecord& record) {
    const ReadField& kind = record.header1[0];
    if (kind.overflowed || (kind.value != 2 && kind.value != 4))
      fail_not_corrected(channel_, record.line, "first record of a triple");
    mode_h_ = kind.value == 4;
  }

  void check_role(const CorrectedRecord& record, int place) {
    const std::string_view role = ROLE_NAMES[mode_h_][place];
    const ReadField& azimuth = record.header1[2];
    const bool fits =
        role == "unchanged" ||
        (!azimuth.overflowed && azimuth.value == (role == "east" ? EAST_AZIMUTH : NORTH_AZIMUTH));
    if (!fits) fail_not_corrected(channel_, record.line, std::string(role) + " record");
  }

  void write_row(const CorrectedRecord& record, int place, int sample,
                 const std::array<ReadField, 5>* samples) {
    std::string overflowed;
    out_.integer(record_);
    out_.integer((record_ + 2) / 3);
    out_.text(mode_h_ ? "h" : "l");
    out_.text(ROLE_NAMES[mode_h_][place]);
    for (size_t k = 0; k < 8; ++k) field(record.header1[k], HEADER1_COLUMNS[k], overflowed);
    for (size_t k = 0; k < 8; ++k) field(record.header2[k], HEADER2_COLUMNS[k], overflowed);
    out_.integer(sample);
    for (size_t k = 0; k < 5; ++k) {
      if (samples == nullptr) {
        out_.absent();
      } else {
        field((*samples)[k], SAMPLE_COLUMNS[k], overflowed);
      }
    }
    out_.text(overflowed);
    out_.end_row();
  }

  void field(const ReadField& value, std::string_view name, std::string& overflowed) {
    if (!value.overflowed) {
      out_.real(value.value);
      return;
    }
    out_.absent();
    if (!overflowed.empty()) overflowed += ',';
    overflowed += name;
  }

  Channel& channel_;
  TsvOutput out_;
  int record_ = 0;  // records read so far
  bool mode_h_ = false;
};

}  // namespace

void write_corrected_table(Channel& channel) {
  TraceScope scope(channel.table().trace(), "write_corrected_table", &channel);
  CorrectedTableWriter(channel).write();
}

}  // namespace obr
