// The program run over the data sets given on the command line: each in a process of its
// own, at most `jobs` at once, with the report and the diagnostics written in their order.
#pragma once

#include <string>

#include "cli/options.h"

namespace obr {

struct RecordStore;

// Runs every directory of the options (the working directory when none is given) and returns
// the exit status: 0 when every data set worked, else that of the first failing directory.
int run_cruise(const Options& options, RecordStore& store);

// The line before a failing data set's diagnostics.
std::string failure_heading(const std::string& directory, int status, int signal);

}  // namespace obr
