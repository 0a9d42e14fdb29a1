// The counts and the events of a run, as the run tells them.
#include "report/report_observer.h"

#include "output/corrected_file.h"
#include "report/event_table.h"
#include "report/report_table.h"
#include "report/run_report.h"
#include "store/record_store.h"
#include "textio/fixed_field/fixed_line.h"

namespace obr {

namespace {

std::string value_text(const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::integer:
      return std::to_string(value.integer);
    case FieldValue::Kind::real:
      return shortest_real(value.real);
    case FieldValue::Kind::text:
      break;
  }
  return std::string(value.text);
}

}  // namespace

// The file names are kept because later events put them in their rows, so this call has to come
// before any of those.
void ReportObserver::control_read(const OpenedNames& names, double angle_offset,
                                  int32_t mode_offset) {
  raw_file_ = names.raw_file;
  ship_file_ = names.ship_file;
  output_file_ = names.output_file;
  report_.note_control(names.raw_file, angle_offset, mode_offset);
}

void ReportObserver::records_loaded(int32_t count) {
  report_.note_records(count);
}

void ReportObserver::ship_track_loaded() {
  report_.note_ship_loaded();
}

// Only a row is added here, standing at the line of the triple's first record; without an events
// table the call does nothing.
void ReportObserver::triple_dropped(const RecordStore& store, int32_t first, ModeLetter,
                                    uint16_t missing) {
  if (events_ == nullptr) return;
  events_->add("dropped", raw_file_, store.rec_first_line[first], first,
               missing_values_text(first, missing));
}

void ReportObserver::walk_done(const WalkTally& tally) {
  report_.note_walk(tally);
}

void ReportObserver::output_closed() {
  report_.note_output_closed();
}

void ReportObserver::run_ending() {
  // This writes the rows still in the buffer. The table remembers its first error, so a write that
  // failed earlier in the run also shows up here.
  if (events_ != nullptr && !events_->flush()) report_.events_lost = true;
}

// Counted before the table is checked, so the report has the number even when no events are kept.
// With 6 values found and 7 expected, the row's detail reads "6 values, 7 expected".
void ReportObserver::irregular_line(const IrregularLine& line) {
  report_.note_irregular_line();
  if (events_ == nullptr) return;
  events_->add(
      "irregular", line.file == InputFile::raw_record_file ? raw_file_ : ship_file_, line.line,
      line.record,
      std::to_string(line.found) + " values, " + std::to_string(line.expected) + " expected");
}

void ReportObserver::fields_overflowed(const RecordStore& store, int i, ModeLetter mode_letter,
                                       const CorrectedValues& corrected, int64_t first_line,
                                       unsigned count) {
  report_.note_overflowed(count);
  if (events_ == nullptr) return;
  // The count came with the call, but the names did not: the triple's lines are built a second
  // time to find them, which is done only when there is a table to fill. Each field gets its own
  // row, such as "rec_line1(12,3)=123456".
  list_overflowed_fields(
      store, i, mode_letter, corrected, first_line,
      [this](int64_t line, int record, const std::string& name, const FieldValue& value) {
        events_->add("overflowed", output_file_, line, record, name + "=" + value_text(value));
      });
}

}  // namespace obr
