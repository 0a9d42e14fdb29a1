// The batch of data sets: the jobs, their report lines and diagnostics' blocks, the closing
// summary and the exit status.
#include "batch/cruise.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/batch_runner.h"
#include "batch/data_set_job.h"
#include "batch/stop_signals.h"
#include "batch/summary.h"
#include "plain_io/write_all.h"
#include "report/report_table.h"
#include "report/run_report.h"
#include "run_end/exit_status.h"
#include "workers/usable_cpus.h"

namespace obr {

namespace {

// The text of a failing data set's diagnostic after "kestro: severe (N): ", or what ended it
// otherwise; empty for a data set that worked. The data set's process keeps the text whole
// (a name may hold a line end); where it could not, it is taken from the diagnostic's line.
std::string failure_message(const JobEnd& end, const std::string& diagnostics,
                            const RunReport& report) {
  if (end.status == 0) return {};
  if (report.failure_known) return std::string(report.failure, report.failure_length);
  const std::string_view severe = "kestro: severe (";
  for (size_t at = 0; at < diagnostics.size();) {
    const size_t line_end = std::min(diagnostics.find('\n', at), diagnostics.size());
    const std::string_view line(diagnostics.data() + at, line_end - at);
    const size_t text = line.find("): ");
    if (line.starts_with(severe) && text != std::string_view::npos) {
      return std::string(line.substr(text + 3));
    }
    at = line_end + 1;
  }
  if (end.signal != 0) {
    return "killed by signal " + std::to_string(end.signal) + " (" + ::strsignal(end.signal) + ")";
  }
  std::string first = diagnostics.substr(0, diagnostics.find('\n'));
  return first.starts_with("obr: ") ? first.substr(5) : first;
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
  RunSettings settings = plan.settings;
  if (side_by_side) settings.threads = {1, true};

  // Caught from before the report's first line until the summary is written, so that a stop
  // signal finds the batch ready to give its summary.
  std::optional<StopSignals> signals;
  try {
    signals.emplace();
  } catch (const std::system_error& failure) {
    (void)write_all(STDERR_FILENO,
                    std::string("obr: ") + failure.what() + ": no data set was run\n");
    return NOT_STARTED_STATUS;
  }
  bool output_failed = false;
  if (plan.report != ReportForm::none) {
    output_failed = write_whole_lines(STDOUT_FILENO, report_header(plan.report)) != 0;
  }
  const ChildJob job = [&](size_t index, RunReport& report) {
    run_data_set(directories[index], settings, plan.report, store, report);
  };
  const DescribeJob describe = [&](size_t index, const JobEnd& end, const JobWritten& written,
                                   const RunReport& report) {
    JobOutput output;
    const std::string& diagnostics = written.standard_error;
    if (plan.report == ReportForm::counts) {
      output.standard_output = report_line(directories[index], &report, end.status,
                                           failure_message(end, diagnostics, report));
    } else if (plan.report == ReportForm::long_form) {
      output.standard_output = written.standard_output;
    }
    if (end.status != 0 || !diagnostics.empty()) {
      output.standard_error =
          failure_heading(directories[index], end.status, end.signal) + diagnostics;
    }
    const std::string rows =
        "obr: data set " + directories[index] + ": " +
        (plan.report == ReportForm::long_form ? "its events were not all written"
                                              : "its report line was not written");
    if (report.events_lost) {
      output_failed = true;
      output.standard_error += rows + ": " + ::strerror(report.events_error) + "\n";
    }
    output.unwritten = rows;
    return output;
  };
  // Only the long form's events come on the data sets' standard output.
  const BatchResult result =
      run_batch(directories.size(), jobs, *signals, job, describe,
                plan.report == ReportForm::long_form ? ChildOutput::kept : ChildOutput::own);
  output_failed = output_failed || result.output_failed;

  int status = first_failing_status(result.ends);
  // Built on the stack: after a refusal of memory, nothing here may allocate.
  char stop_reason[128];
  const char* not_run_reason = nullptr;
  if (result.stop_signal != 0) {
    std::snprintf(stop_reason, sizeof stop_reason, "stopped by signal %d (%s)", result.stop_signal,
                  ::strsignal(result.stop_signal));
    not_run_reason = stop_reason;
  } else if (result.memory_refused) {
    not_run_reason = "insufficient memory";
    status = REFUSED_MEMORY_STATUS;
  }
  if ((directories.size() > 1 && status != 0) || not_run_reason != nullptr) {
    output_failed = !write_summary(directories, result.ends, not_run_reason) || output_failed;
  }
  if (output_failed && status == 0) {
    (void)write_all(STDERR_FILENO, "obr: error during write of the report or the messages\n");
    status = UNWRITTEN_OUTPUT_STATUS;
  }
  // Stopped by a signal, the batch ends by it too, as its caller expects of a program stopped;
  // so it does when the signal came while it wrote its summary.
  if (signals->stop_signal() != 0) end_by_signal(signals->stop_signal());
  return status;
}

}  // namespace obr
