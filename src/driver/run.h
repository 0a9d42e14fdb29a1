// The run driver: the program's one flow from the control file to the corrected file.
#pragma once

#include <cstdint>

#include "driver/run_observer.h"
#include "driver/thread_count.h"
#include "textio/channels/run_mode.h"

namespace obr {

struct RecordStore;

// What the caller decides for the run.
struct RunSettings {
  ThreadCount threads;
  RunMode mode = RunMode::write;  // a check does everything up to the output, writing nothing
  // The bytes of a chunk of the raw record file loaded on the helpers (OBR_CHUNK_BYTES);
  // 0 for the default.
  uint64_t chunk_bytes = 0;
};

// Runs the program in the working directory with the given store, which must be all zero.
// It ends the process: with status 0 after a normal run, or with a diagnostic's number. A
// check (RunMode::check) does the same up to the output, which it neither creates nor writes.
// The observer is told the run's counts as each becomes known.
[[noreturn]] void run(RecordStore& store, const RunSettings& settings, RunObserver& observer);

// The same, where nobody observes the run.
[[noreturn]] void run(RecordStore& store, const RunSettings& settings);

}  // namespace obr
