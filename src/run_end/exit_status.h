// The exit statuses that are not a diagnostic's number. A failed run ends with its
// diagnostic's number (run_end/diagnostics.h); these end a call before or around the runs.
#pragma once

#include "run_end/diagnostics.h"

namespace obr {

// A command line or an OBR_THREADS that cannot be used: nothing has been opened.
constexpr int MISUSE_STATUS = 2;

// The report, the usage text or the messages could not be written: the number of the
// diagnostic of a failed write.
constexpr int UNWRITTEN_OUTPUT_STATUS = static_cast<int>(Diagnostic::write_error);

// The batch's own process was refused memory: the number of the memory diagnostic.
constexpr int REFUSED_MEMORY_STATUS = static_cast<int>(Diagnostic::insufficient_memory);

// A data set, or the batch itself, that could not be started.
constexpr int NOT_STARTED_STATUS = 126;

// A data set's process ended by the signal `signal`.
constexpr int signal_status(int signal) {
  return 128 + signal;
}

}  // namespace obr
