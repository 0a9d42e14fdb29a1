// Running jobs in child processes, at most a given number at once. Each child's standard
// error (and, when asked, its standard output) is kept aside and its report lives in memory shared
// with this process, so that both survive however the child ends; the outputs are written whole, in
// the order of the jobs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace obr {

struct RunReport;
class StopSignals;

// How a job's process ended: its exit status, or 128 plus the signal that killed it.
struct JobEnd {
  int status;
  int signal;            // 0 when the process exited
  bool not_run = false;  // the batch stopped before the job was started
};

// What a finished job prints: the report's lines and the diagnostics' block. Lines on
// standard output are written whole or not at all (see write_whole_lines), and after a write
// there has failed no job's lines are written any more; `unwritten` of the job where they
// stop is said on standard error, with the system's reason.
struct JobOutput {
  std::string standard_output;
  std::string standard_error;
  std::string unwritten;
};

// Runs in the child, with standard error redirected; it ends the process (a return ends it
// with status 0).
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
  std::vector<JobEnd> ends;     // one for each job, in the order of the jobs
  bool output_failed = false;   // a write to standard output or standard error failed
  int stop_signal = 0;          // the SIGTERM, SIGINT or SIGHUP that stopped the batch
  bool memory_refused = false;  // an allocation of this process was refused
};

// Every job runs unless the batch is stopped: by SIGTERM, SIGINT or SIGHUP, which is passed
// on to the running jobs, or by an allocation refused in this process. Then no job is started
// any more, the running ones are waited for and the ones not started are marked. A child
// never outlives this process: it is killed when its parent dies. A refusal of memory before
// the first job is thrown as std::bad_alloc.
// Whether the children's standard output is kept aside like their standard error, or is
// this process's own (a job that writes nothing there takes one descriptor less).
enum class ChildOutput { own, kept };

// `signals` catch the stop signals for the batch; the caller keeps them until it has written
// what it writes after the batch.
BatchResult run_batch(size_t count, unsigned most_at_once, const StopSignals& signals,
                      const ChildJob& job, const DescribeJob& describe,
                      ChildOutput output = ChildOutput::kept);

}  // namespace obr
