// Running jobs in child processes, at most a given number at once. Each child's standard
// output and standard error are kept aside and its report lives in memory shared with this
// process, so that they survive however the child ends; the outputs are written whole, in
// the order of the jobs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace obr {

struct RunReport;

// How a job's process ended: its exit status, or 128 plus the signal that killed it.
struct JobEnd {
  int status;
  int signal;  // 0 when the process exited
};

// What a finished job prints: the report's lines and the diagnostics' block.
struct JobOutput {
  std::string standard_output;
  std::string standard_error;
};

// Runs in the child, with standard output and standard error redirected; it ends the process
// (a return ends it with status 0).
using ChildJob = std::function<void(size_t index, RunReport& report)>;
// What a job wrote: on standard output and on standard error.
struct JobWritten {
  std::string standard_output;
  std::string standard_error;
};
// Runs in this process when job `index` has ended, with what it wrote.
using DescribeJob = std::function<JobOutput(size_t index, const JobEnd& end,
                                            const JobWritten& written, const RunReport& report)>;

struct BatchResult {
  std::vector<JobEnd> ends;    // one for each job, in the order of the jobs
  bool output_failed = false;  // a write to standard output or standard error failed
};

// Whether the children's standard output is kept aside like their standard error, or is
// this process's own (a job that writes nothing there takes one descriptor less).
enum class ChildOutput { own, kept };

BatchResult run_batch(size_t count, unsigned most_at_once, const ChildJob& job,
                      const DescribeJob& describe, ChildOutput output = ChildOutput::kept);

}  // namespace obr
