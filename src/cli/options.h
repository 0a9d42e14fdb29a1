// The command line: the options and the data set directories, parsed before anything is
// opened, so that a misuse ends the program without touching a file.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "report/report_form.h"
#include "tables/table_kind.h"
#include "textio/channels/run_mode.h"

namespace obr {

struct Options {
  bool help = false;
  bool version = false;
  RunMode mode = RunMode::write;  // --check: everything up to the output, nothing written
  unsigned jobs = 0;              // 0: as many as the CPUs the process may use
  ReportForm report = ReportForm::none;
  std::optional<TableKind> table;        // --table=KIND: the table instead of a run
  std::vector<std::string> directories;  // none: the working directory
};

// A misuse of the command line: the one line that names it, without the line end.
struct UsageError {
  std::string message;
};

// Parses the arguments after the program's name. Options may stand anywhere before "--";
// every argument after it is a directory.
std::variant<Options, UsageError> parse_options(const std::vector<std::string>& arguments);

}  // namespace obr
