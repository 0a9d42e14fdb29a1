// The batch's closing lines on standard error, written without allocating, so that they come
// also when the batch stopped for lack of memory: the data sets that failed, and the ones not
// run when the batch was stopped before their turn.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_runner.h"

namespace obr {

// Writes "obr: F of N data sets failed: DIR (STATUS), ..." and, for a batch that was stopped
// (`not_run_reason` not null), "obr: K of N data sets not run: REASON", or "obr: REASON" when
// every data set was run all the same; false when standard error refused the text.
bool write_summary(const std::vector<std::string>& directories, const std::vector<JobEnd>& ends,
                   const char* not_run_reason);

}  // namespace obr
