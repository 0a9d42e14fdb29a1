// Formatting the report's lines. Names are shown as they are, except that tabs, line ends and
// other control characters, which would break the table, are shown as '?'.
#include "report/report_table.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "report/run_report.h"

namespace obr {

namespace {

constexpr const char* SHIP_VALUE_NAMES[3] = {"ship_speed", "ship_heading", "ship_course"};

std::string table_text(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

std::string join(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty() || &field != fields.begin()) line += '\t';
    line += field;
  }
  return line;
}

std::string count_if(bool known, int32_t value) {
  return known ? std::to_string(value) : std::string();
}

}  // namespace

// "ship_speed(12) ship_course(14)": the missing values of a dropped triple.
std::string missing_values_text(const DroppedTriple& triple) {
  std::string text;
  for (unsigned bit = 0; bit < 9; ++bit) {
    if ((triple.missing & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += SHIP_VALUE_NAMES[bit / 3];
    text += '(' + std::to_string(triple.first_record + static_cast<int32_t>(bit % 3)) + ')';
  }
  return text;
}

std::string shortest_real(double value) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string report_header(ReportForm form) {
  std::string header =
      join({"directory", "raw_file", "records", "triples_l", "triples_h", "written", "dropped",
            "outside", "azimuth_offset", "record_offset", "status"});
  if (form == ReportForm::long_form) header += "\ttriple\tmode\tmissing";
  return header + "\n";
}

std::string report_lines(ReportForm form, const std::string& directory, const RunReport* report,
                         int status) {
  static const RunReport nothing_known{};
  const RunReport& r = report != nullptr ? *report : nothing_known;
  const std::string shown_directory = table_text(directory);
  const std::string raw_file = r.control_known ? table_text(r.raw_file) : std::string();
  std::string lines =
      join({shown_directory, raw_file, count_if(r.records_known, r.records),
            count_if(r.walk_known, r.walk.triples_l), count_if(r.walk_known, r.walk.triples_h),
            count_if(r.walk_known && r.output_closed, r.walk.written()),
            count_if(r.walk_known, r.walk.dropped),
            count_if(r.walk_known && r.records_known, r.walk.outside(r.records)),
            r.control_known ? shortest_real(r.azimuth_offset) : std::string(),
            count_if(r.control_known, r.record_offset), std::to_string(status)});
  if (form != ReportForm::long_form) return lines + "\n";
  lines += "\t\t\t\n";
  for (int32_t k = 0; k < r.dropped_listed; ++k) {
    const DroppedTriple& triple = r.dropped[k];
    lines += join({shown_directory, raw_file, "", "", "", "", "", "", "", "", "",
                   std::to_string(triple.first_record), std::string(1, letter_of(triple.mode)),
                   missing_values_text(triple)});
    lines += '\n';
  }
  return lines;
}

}  // namespace obr
