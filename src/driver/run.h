// The run driver: the program's one flow from the control file to the corrected file.
#pragma once

namespace obr {

struct RecordStore;
struct RunReport;

// Runs the program in the working directory with the given store, which must be all zero.
// It ends the process: with status 0 after a normal run, or with a diagnostic's number.
// A report, when given, receives the run's counts as each becomes known.
[[noreturn]] void run(RecordStore& store, RunReport* report = nullptr);

}  // namespace obr
