// Dispatch on the parsed command line; a misuse prints one line on standard error.
#include "cli/command_line.h"

#include <unistd.h>

#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "batch/cruise.h"
#include "batch/data_set_job.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "tables/table_run.h"
#include "textio/channels/write_all.h"

namespace obr {

namespace {

constexpr int MISUSE_STATUS = 2;
constexpr int BATCH_FAILURE_STATUS = 126;  // the batch itself could not go on

// The usage text or the version; a failed write is diagnostic 38's error during write.
int print(const std::string& text) {
  if (write_all(STDOUT_FILENO, text)) return 0;
  (void)write_all(STDERR_FILENO, "obr: error during write on standard output\n");
  return 38;
}

}  // namespace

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
  try {
    return run_cruise(options, store);
  } catch (const std::system_error& failure) {
    (void)write_all(STDERR_FILENO, std::string("obr: ") + failure.what() + "\n");
    return BATCH_FAILURE_STATUS;
  }
}

}  // namespace obr
