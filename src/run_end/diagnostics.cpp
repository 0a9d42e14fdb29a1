// Printing a diagnostic and ending the run. Everything goes to standard error in one write per
// line group; standard output is never written.
#include "run_end/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "plain_io/write_all.h"
#include "run_end/operation_trace.h"
#include "run_end/process_exit.h"
#include "run_end/run_files.h"

namespace obr {

namespace {

// Nowhere is left to report to when standard error refuses the text.
void write_to_standard_error(std::string_view text) {
  (void)write_all(STDERR_FILENO, text);
}

// Walks the message, handing its text to `text` piece by piece and, in place of "%d" and "%s",
// the unit's number to `number` and the file's path to `text`.
template <typename Text, typename Number>
void expand_placeholders(std::string_view message, const Unit& unit, Text&& text, Number&& number) {
  size_t from = 0;
  for (size_t k = 0; k + 1 < message.size(); ++k) {
    if (message[k] != '%' || (message[k + 1] != 'd' && message[k + 1] != 's')) continue;
    text(message.substr(from, k - from));
    if (message[k + 1] == 'd') {
      number(unit.number());
    } else {
      text(std::string_view(unit.path()));
    }
    from = k + 2;
    ++k;
  }
  text(message.substr(from));
}

// The message text of a diagnostic, with "%d" for the unit and "%s" for the file.
std::string_view message_text(Diagnostic number) {
  switch (number) {
    case Diagnostic::permission:
      return "permission to access file denied, unit %d, file %s";
    case Diagnostic::end_of_file:
      return "end-of-file during read, unit %d, file %s";
    case Diagnostic::file_not_found:
      return "file not found, unit %d, file %s";
    case Diagnostic::open_failure:
      return "open failure, unit %d, file %s";
    case Diagnostic::write_error:
      return "error during write, unit %d, file %s";
    case Diagnostic::read_error:
      return "error during read, unit %d, file %s";
    case Diagnostic::no_device:
      return "no such device, unit %d, file %s";
    case Diagnostic::file_name:
      return "file name specification error, unit %d, file %s";
    case Diagnostic::read_only:
      return "write to READONLY file, unit %d, file %s";
    case Diagnostic::syntax:
      return "kavel I/O syntax error, unit %d, file %s";
    case Diagnostic::input_conversion:
      return "input conversion error, unit %d, file %s";
    case Diagnostic::too_many_samples:
      return "too many samples in record, unit %d, file %s";
    case Diagnostic::insufficient_memory:
      return "insufficient memory, unit %d, file %s";
  }
  return "unknown failure, unit %d, file %s";
}

// The diagnostic's text, for instance "end-of-file during read, unit 1, file /data/obr.inp".
std::string diagnostic_text(std::string_view message, const Unit& unit) {
  std::string text;
  expand_placeholders(
      message, unit, [&text](std::string_view piece) { text += piece; },
      [&text](int value) { text += std::to_string(value); });
  return text;
}

[[noreturn]] void close_and_end(RunFiles& files, Diagnostic number, std::string_view text) {
  // After a failed write the pending lines cannot be written either; after any other failure
  // they are written, so the output file keeps every line produced before it.
  const bool write_failed = number == Diagnostic::write_error || number == Diagnostic::read_only;
  files.close_all_quietly(write_failed ? PendingOutput::discard : PendingOutput::write);
  files.say_last_words(text);
  end_process(static_cast<int>(number) & 0xff);
}

// The reason's line when there is one, the diagnostic line, for instance
// "kestro: severe (24): end-of-file during read, unit 1, file /data/obr.inp", and the listing.
[[noreturn]] void end_with(Unit& unit, Diagnostic number, std::string_view reason,
                           const std::string& text) {
  RunFiles& files = unit.run_files();
  // No descriptor is closed, and the process does not end, while a helper may still use it.
  files.stop_helpers();
  std::string lines;
  if (!reason.empty()) lines = "kestro: " + std::string(reason) + "\n";
  lines += "kestro: severe (" + std::to_string(static_cast<int>(number)) + "): " + text + "\n";
  write_to_standard_error(lines + files.trace().listing());
  close_and_end(files, number, text);
}

void write_number(int value) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  write_to_standard_error(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}

}  // namespace

void fail_run(Unit& unit, Diagnostic number, int os_error) {
  fail_run_with_reason(unit, number, os_error != 0 ? std::strerror(os_error) : "");
}

void fail_run_with_reason(Unit& unit, Diagnostic number, std::string_view reason) {
  end_with(unit, number, reason, diagnostic_text(message_text(number), unit));
}

void fail_run_without_memory(Unit& unit, Diagnostic number) {
  RunFiles& files = unit.run_files();
  files.stop_helpers();
  write_to_standard_error("kestro: severe (");
  write_number(static_cast<int>(number));
  write_to_standard_error("): ");
  expand_placeholders(message_text(number), unit, write_to_standard_error, write_number);
  write_to_standard_error("\n");
  close_and_end(files, number, {});
}

void fail_run_with_message(Unit& unit, Diagnostic number, std::string_view message) {
  end_with(unit, number, {}, diagnostic_text(message, unit));
}

}  // namespace obr
