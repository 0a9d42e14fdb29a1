// One data set's job, in its own process: the run of the program in the data set's
// directory, as if it had been started there.
#pragma once

#include <string>

#include "report/report_form.h"
#include "textio/channels/run_mode.h"

namespace obr {

struct RecordStore;
struct RunReport;

struct DataSetJob {
  bool without_helpers;  // data sets run side by side: no helper threads (OBR_THREADS=1)
  RunMode mode;
  ReportForm report;  // the long form writes the data set's events on standard output
};

// Enters the directory and runs the program there; ends the process. A directory that
// cannot be entered ends it with the diagnostic of a failed open (29 where it does not exist,
// 9 where access is refused), naming the directory. The counts go into `report`.
[[noreturn]] void run_data_set(const std::string& directory, const DataSetJob& job,
                               RecordStore& store, RunReport& report);

}  // namespace obr
