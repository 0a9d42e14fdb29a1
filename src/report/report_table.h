// The report as tab-separated lines: a header line, then one line for each data set, in the
// order of the directories given; the long form adds a line for each dropped triple. Counts
// that were not known when a data set's run ended are left empty.
#pragma once

#include <string>

#include "report/report_form.h"

namespace obr {

struct DroppedTriple;
struct RunReport;

std::string report_header(ReportForm form);

// The lines of one data set; `report` is null where the run left no counts at all.
std::string report_lines(ReportForm form, const std::string& directory, const RunReport* report,
                         int status);

// The missing ship values of a dropped triple, as "ship_speed(12) ship_course(14)".
std::string missing_values_text(const DroppedTriple& triple);

// An azimuth offset in the fewest digits that read back as the same double.
std::string shortest_real(double value);

}  // namespace obr
