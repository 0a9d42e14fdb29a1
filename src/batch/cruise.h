// The program run over the data sets given on the command line: each in a process of its
// own, at most `jobs` at once, with the report and the diagnostics written in their order.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "report/report_form.h"

namespace obr {

struct RecordStore;

// What the batch runs, and how.
struct CruisePlan {
  std::vector<std::string> directories;  // none: the working directory
  unsigned jobs = 0;                     // 0: as many as the CPUs the process may use
  ReportForm report = ReportForm::none;
  RunSettings settings;  // for a data set that runs alone; side by side, each uses one thread
};

// Runs every directory of the plan and returns the exit status: 0 when every data set
// worked, else that of the first failing directory.
int run_cruise(const CruisePlan& plan, RecordStore& store);

// The line before a failing data set's diagnostics.
std::string failure_heading(const std::string& directory, int status, int signal);

}  // namespace obr
