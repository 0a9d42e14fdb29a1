// The end of a failed run: a numbered diagnostic on standard error, every channel closed, and
// the number as the process's exit status.
#pragma once

#include <string_view>

namespace obr {

class Unit;

enum class Diagnostic : int {
  permission = 9,
  end_of_file = 24,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  no_device = 42,
  file_name = 43,
  read_only = 47,
  syntax = 59,
  input_conversion = 64,
  too_many_samples = 65,
  insufficient_memory = 66,
};

// Ends the run with the diagnostic for the file open on the unit. When os_error is not 0, the
// operating system's description of it is printed first.
[[noreturn]] void fail_run(Unit& unit, Diagnostic number, int os_error = 0);

// The same with a reason of the run's own, printed as the line before the diagnostic where
// the operating system's description would stand.
[[noreturn]] void fail_run_with_reason(Unit& unit, Diagnostic number, std::string_view reason);

// The same for a failure met where nothing can be allocated (memory refused even for the
// report): the diagnostic line alone is written, in pieces, without the listing.
[[noreturn]] void fail_run_without_memory(Unit& unit, Diagnostic number);

// The same with a message text of the caller's own, which names its own unit and file.
[[noreturn]] void fail_run_with_message(Unit& unit, Diagnostic number, std::string_view message);

}  // namespace obr
