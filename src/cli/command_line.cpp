// Dispatch on the parsed command line; a misuse prints one line on standard error.
#include "cli/command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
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
#include "run_end/memory_refusal.h"
#include "tables/table_run.h"
#include "textio/channels/channel_table.h"

namespace obr {

namespace {

constexpr std::string_view NOTHING_RUN_FOR_MEMORY =
    "obr: insufficient memory: no data set was run\n";

// A refusal of memory before the batch's loop (which takes refusals over while it runs)
// ends the call at once. Thrown, it could end in an abort instead: so close to the limit the
// system may have no memory left even for the exception.
[[noreturn]] void refuse_before_any_run() {
  (void)write_all(STDERR_FILENO, NOTHING_RUN_FOR_MEMORY);
  ::_exit(REFUSED_MEMORY_STATUS);
}

// The usage text or the version; a failed write is diagnostic 38's error during write.
int print(const std::string& text) {
  if (write_all(STDOUT_FILENO, text)) return 0;
  (void)write_all(STDERR_FILENO, "obr: error during write on standard output\n");
  return UNWRITTEN_OUTPUT_STATUS;
}

// The one place where the environment is read.
RunSettings settings_of_run() {
  RunSettings settings{choose_thread_count(std::getenv("OBR_THREADS"))};
  settings.chunk_bytes = choose_chunk_bytes(std::getenv("OBR_CHUNK_BYTES"));
  return settings;
}

int parse_and_run(int argc, char** argv, RecordStore& store) {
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
  CruisePlan plan{options.directories, options.jobs, options.report, settings_of_run()};
  plan.settings.mode = options.mode;
  // `obr --check` alone checks the working directory as `obr` runs it: in this process, with
  // the run's very diagnostics and nothing before them.
  if (options.mode == RunMode::check && options.directories.empty() && options.jobs == 0 &&
      options.report == ReportForm::none) {
    run(store, plan.settings);
  }
  try {
    return run_cruise(plan, store);
  } catch (const std::system_error& failure) {
    (void)write_all(STDERR_FILENO, std::string("obr: ") + failure.what() + "\n");
    return NOT_STARTED_STATUS;
  }
}

}  // namespace

void run_alone(RecordStore& store) {
  // Counting the CPUs allocates, so a refusal of memory is a diagnostic from here on (on unit
  // 1, naming no file yet); the run puts its own in place of this one once its channels exist.
  ChannelTable table;
  const MemoryRefusal refusal(table);
  run(store, settings_of_run());
}

int run_command_line(int argc, char** argv, RecordStore& store) {
  std::set_new_handler(refuse_before_any_run);
  try {
    return parse_and_run(argc, argv, store);
  } catch (const std::bad_alloc&) {
    // Refused by the system other than through an allocation, before the batch's loop.
    (void)write_all(STDERR_FILENO, NOTHING_RUN_FOR_MEMORY);
    return REFUSED_MEMORY_STATUS;
  }
}

}  // namespace obr
