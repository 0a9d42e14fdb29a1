// The run driver: the program's one flow from the control file to the corrected file.
#pragma once

#include "textio/channels/run_mode.h"

namespace obr {

class RunObserver;
struct RecordStore;

// Runs the program in the working directory with the given store, which must be all zero.
// It ends the process: with status 0 after a normal run, or with a diagnostic's number. A
// check (RunMode::check) does the same up to the output, which it neither creates nor writes.
// The observer hears what the run does as it goes.
[[noreturn]] void run(RecordStore& store, RunMode mode, RunObserver& observer);
// The plain run, heard by no one.
[[noreturn]] void run(RecordStore& store);

}  // namespace obr
