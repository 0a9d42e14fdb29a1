// Formatting the report's lines. Names are shown as they are, except that tabs, line ends,
// other control characters and double quotes, which would break the table for a reader of
// tab-separated files, are shown as '?'.
#include "report/report_table.h"

#include <charconv>
#include <initializer_list>

#include "report/run_report.h"

namespace obr {

namespace {

constexpr const char* SHIP_VALUE_NAMES[3] = {"ship_speed", "ship_heading", "ship_course"};

std::string table_text(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"') c = '?';
  }
  return shown;
}

std::string join(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (&field != fields.begin()) line += '\t';
    line += field;
  }
  return line + "\n";
}

std::string count_if(bool known, int64_t value) {
  return known ? std::to_string(value) : std::string();
}

}  // namespace

std::string missing_values_text(int32_t first, uint16_t missing) {
  std::string text;
  for (unsigned bit = 0; bit < 9; ++bit) {
    if ((missing & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += SHIP_VALUE_NAMES[bit / 3];
    text += '(' + std::to_string(first + static_cast<int32_t>(bit % 3)) + ')';
  }
  return text;
}

std::string shortest_real(double value) {
  // The shortest text in fixed notation that reads back as the value: at most 309 digits
  // before the period, and for the smallest values some 330 after it.
  char text[400];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, end.ptr);
}

std::string report_header(ReportForm form) {
  if (form == ReportForm::long_form) {
    return join({"directory", "event", "file", "line", "record", "detail"});
  }
  return join({"directory", "raw_file", "records", "triples_l", "triples_h", "written", "dropped",
               "outside", "overflowed", "irregular_lines", "azimuth_offset", "record_offset",
               "status", "message"});
}

std::string report_line(std::string_view directory, const RunReport* report, int status,
                        std::string_view message) {
  static const RunReport nothing_known{};
  const RunReport& r = report != nullptr ? *report : nothing_known;
  const bool closed = r.walk_known && r.output_closed;
  return join({table_text(directory), r.control_known ? table_text(r.raw_file) : std::string(),
               count_if(r.records_known, r.records), count_if(r.walk_known, r.walk.triples_l),
               count_if(r.walk_known, r.walk.triples_h), count_if(closed, r.walk.written()),
               count_if(r.walk_known, r.walk.dropped),
               count_if(r.walk_known && r.records_known, r.walk.outside(r.records)),
               count_if(closed, r.overflowed), count_if(r.ship_known, r.irregular_lines),
               r.control_known ? shortest_real(r.azimuth_offset) : std::string(),
               count_if(r.control_known, r.record_offset), std::to_string(status),
               table_text(message)});
}

std::string event_row(std::string_view directory, std::string_view event, std::string_view file,
                      int64_t line, int32_t record, std::string_view detail) {
  return join({table_text(directory), std::string(event), table_text(file), std::to_string(line),
               std::to_string(record), table_text(detail)});
}

}  // namespace obr
