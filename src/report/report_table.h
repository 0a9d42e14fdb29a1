// The report's two tables as tab-separated lines. `--report`: a header line, then one line of
// counts for each data set, in the order of the directories given; counts that were not known
// when a data set's run ended are left empty. `--report=long`: a header line, then one row for
// each event of each data set. Text that would break a table is shown with '?' in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/report_form.h"

namespace obr {

struct RunReport;

std::string report_header(ReportForm form);

// The line of one data set; `report` is null where the run left no counts at all. `message`
// is the diagnostic's text, empty when the data set worked.
std::string report_line(std::string_view directory, const RunReport* report, int status,
                        std::string_view message);

// One row of the events table.
std::string event_row(std::string_view directory, std::string_view event, std::string_view file,
                      int64_t line, int32_t record, std::string_view detail);

// "ship_speed(12) ship_course(14)": the missing ship values of the triple at `first`, bit k
// of `missing` being the k-th of its nine values (speed, heading, course of each record).
std::string missing_values_text(int32_t first, uint16_t missing);

// The shortest plain decimal that reads back as the same double: no exponent, no trailing
// zeros, no period for a whole number (10.0 gives "10", 1e-7 gives "0.0000001").
std::string shortest_real(double value);

}  // namespace obr
