// The batch of data sets: the jobs, their report lines and diagnostics' blocks, the closing
// summary and the exit status.
#include "batch/cruise.h"

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "batch/data_set_job.h"
#include "plain_io/write_all.h"
#include "report/report_table.h"
#include "run_end/exit_status.h"
#include "workers/usable_cpus.h"

namespace obr {

namespace {

std::string summary_line(const std::vector<std::string>& directories,
                         const std::vector<JobEnd>& ends) {
  std::string failed;
  size_t failures = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    if (ends[k].status == 0) continue;
    failed += (failures++ == 0 ? " " : ", ") + directories[k] + " (" +
              std::to_string(ends[k].status) + ")";
  }
  return "obr: " + std::to_string(failures) + " of " + std::to_string(ends.size()) +
         " data sets failed:" + failed + "\n";
}

int first_failing_status(const std::vector<JobEnd>& ends) {
  for (const JobEnd& end : ends) {
    if (end.status != 0) return end.status;
  }
  return 0;
}

}  // namespace

std::string failure_heading(const std::string& directory, int status, int signal) {
  std::string line = "obr: data set " + directory + ":";
  if (signal != 0) {
    line += " killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + "),";
  }
  return line + " exit status " + std::to_string(status) + "\n";
}

int run_cruise(const CruisePlan& plan, RecordStore& store) {
  const std::vector<std::string> directories =
      plan.directories.empty() ? std::vector<std::string>{"."} : plan.directories;
  const unsigned jobs = plan.jobs != 0 ? plan.jobs : usable_cpus();
  // Data sets side by side share the CPUs: each runs without helper threads.
  const bool side_by_side = jobs > 1 && directories.size() > 1;
  const RunSettings settings = side_by_side ? RunSettings{{1, true}} : plan.settings;

  bool output_failed = false;
  if (plan.report != ReportForm::none) {
    output_failed = !write_all(STDOUT_FILENO, report_header(plan.report));
  }
  const ChildJob job = [&](size_t index, RunReport& report) {
    run_data_set(directories[index], settings, store, report);
  };
  const DescribeJob describe = [&](size_t index, const JobEnd& end, const std::string& diagnostics,
                                   const RunReport& report) {
    JobOutput output;
    if (plan.report != ReportForm::none) {
      output.standard_output = report_lines(plan.report, directories[index], &report, end.status);
    }
    if (end.status != 0 || !diagnostics.empty()) {
      output.standard_error =
          failure_heading(directories[index], end.status, end.signal) + diagnostics;
    }
    return output;
  };
  const BatchResult result = run_batch(directories.size(), jobs, job, describe);
  output_failed = output_failed || result.output_failed;

  int status = first_failing_status(result.ends);
  if (directories.size() > 1 && status != 0) {
    output_failed =
        !write_all(STDERR_FILENO, summary_line(directories, result.ends)) || output_failed;
  }
  if (output_failed && status == 0) {
    (void)write_all(STDERR_FILENO, "obr: error during write of the report or the messages\n");
    status = UNWRITTEN_OUTPUT_STATUS;
  }
  return status;
}

}  // namespace obr
