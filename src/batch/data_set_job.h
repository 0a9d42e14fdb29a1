// One data set's job, in its own process: the run of the program in the data set's
// directory, as if it had been started there.
#pragma once

#include <string>

#include "driver/run.h"
#include "report/report_form.h"

namespace obr {

struct RecordStore;
struct RunReport;
class RunObserver;

// Enters the directory, or ends the process as run_data_set does when it cannot, telling the
// observer, when there is one, as a run tells it.
void enter_data_set_directory(const std::string& directory, RunObserver* observer = nullptr);

// Enters the directory and runs the program there with the settings, the report observing
// the run; ends the process. A directory that cannot be entered ends it with the diagnostic
// of a failed open (29 where it does not exist, 9 where access is refused), naming the
// directory. In the long form the run's events are written on standard output.
[[noreturn]] void run_data_set(const std::string& directory, const RunSettings& settings,
                               ReportForm form, RecordStore& store, RunReport& report);

}  // namespace obr
