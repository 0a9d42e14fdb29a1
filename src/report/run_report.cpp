// The events of a run, as the run tells them, for the long form of the report.
#include "report/run_report.h"

#include <string>

#include "output/corrected_file.h"
#include "report/event_table.h"
#include "report/report_table.h"
#include "store/record_store.h"
#include "textio/fixed_field/fixed_line.h"

namespace obr {

namespace {

// Keeps the counts of irregular lines and overflowed fields in the report and, where an events
// table is present, adds rows to it for dropped triples, irregular lines and overflowed fields.
// When the run's end is told, the failure text is kept and the table flushed, a failed flush being
// recorded in the report.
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

void RunReport::note_dropped(const RecordStore& store, int32_t first, ModeLetter,
                             uint16_t missing) {
  if (events == nullptr) return;
  events->add("dropped", raw_file, store.rec_first_line[first], first,
              missing_values_text(first, missing));
}

void RunReport::note_run_ending(std::string_view text) {
  // A text longer than the buffer is not cut but left out, so a reader finds the whole text or
  // none. No NUL is written, hence the separate length; the flag is set last, after the text and
  // length it vouches for.
  if (!text.empty() && text.size() <= sizeof failure) {
    text.copy(failure, text.size());
    failure_length = static_cast<uint32_t>(text.size());
    failure_known = true;
  }
  if (events != nullptr && !events->flush()) {
    events_lost = true;
    events_error = events->error();
  }
}

void RunReport::irregular_line(const IrregularLine& line) {
  irregular_lines += 1;
  if (events == nullptr) return;
  events->add(
      "irregular", line.file == InputFile::raw_record_file ? raw_file : ship_file, line.line,
      line.record,
      std::to_string(line.found) + " values, " + std::to_string(line.expected) + " expected");
}

void RunReport::fields_overflowed(const RecordStore& store, int i, ModeLetter mode_letter,
                                  const CorrectedValues& corrected, int64_t first_line,
                                  unsigned count) {
  // Added before the check for a table, so the count does not depend on events being wanted.
  overflowed += count;
  if (events == nullptr) return;
  list_overflowed_fields(
      store, i, mode_letter, corrected, first_line,
      [this](int64_t line, int record, const std::string& name, const FieldValue& value) {
        events->add("overflowed", output_file, line, record, name + "=" + value_text(value));
      });
}

}  // namespace obr
