// Dispatch on the parsed command line; a misuse prints one line on standard error.
#include "cli/command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "batch/cruise.h"
#include "batch/data_set_job.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "driver/run.h"
#include "plain_io/write_all.h"
#include "run_end/exit_status.h"
#include "tables/table_run.h"

namespace obr {

namespace {

// The usage text or the version; a failed write is diagnostic 38's error during write.
int print(const std::string& text) {
  if (write_all(STDOUT_FILENO, text)) return 0;
  (void)write_all(STDERR_FILENO, "obr: error during write on standard output\n");
  return UNWRITTEN_OUTPUT_STATUS;
}

// The one place where the environment is read.
RunSettings settings_of_run() {
  return {choose_thread_count(std::getenv("OBR_THREADS"))};
}

}  // namespace

void run_alone(RecordStore& store) {
  run(store, settings_of_run());
}

int run_command_line(int argc, char** argv, RecordStore& store) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::variant<Options, UsageError> parsed = parse_options(arguments);
  if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
    (void)write_all(STDERR_FILENO, error->message + "\n");
    return MISUSE_STATUS;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) return print(usage_text());
  if (options.version) return print(version_text());
  if (options.table) {
    if (!options.directories.empty()) enter_data_set_directory(options.directories.front());
    run_table(*options.table, store);
  }
  const CruisePlan plan{options.directories, options.jobs, options.report, settings_of_run()};
  try {
    return run_cruise(plan, store);
  } catch (const std::system_error& failure) {
    (void)write_all(STDERR_FILENO, std::string("obr: ") + failure.what() + "\n");
    return NOT_STARTED_STATUS;
  }
}

}  // namespace obr
