// One data set's job, in its own process: the run of the program in the data set's
// directory, as if it had been started there.
#pragma once

#include <string>

namespace obr {

struct RecordStore;
struct RunReport;

// Enters the directory and runs the program there; ends the process. A directory that
// cannot be entered ends it with the diagnostic of a failed open (29 where it does not exist,
// 9 where access is refused), naming the directory. With `without_helpers`, the run is told
// (OBR_THREADS=1) to use no helper threads, for data sets that run side by side.
// Enters the directory, or ends the process as run_data_set does when it cannot.
void enter_data_set_directory(const std::string& directory);

[[noreturn]] void run_data_set(const std::string& directory, bool without_helpers,
                               RecordStore& store, RunReport& report);

}  // namespace obr
