// Printing a diagnostic and ending the run. Everything goes to standard error in one write per
// line group; standard output is never written.
#include "textio/channels/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/process_exit.h"
#include "textio/channels/write_all.h"

namespace obr {

namespace {

// Nowhere is left to report to when standard error refuses the text.
void write_to_standard_error(std::string_view text) {
  (void)write_all(STDERR_FILENO, text);
}

std::string fill_placeholders(std::string_view message, int unit, std::string_view path) {
  std::string text;
  for (size_t k = 0; k < message.size(); ++k) {
    if (message[k] == '%' && k + 1 < message.size() && message[k + 1] == 'd') {
      text += std::to_string(unit);
      ++k;
    } else if (message[k] == '%' && k + 1 < message.size() && message[k + 1] == 's') {
      text += path;
      ++k;
    } else {
      text += message[k];
    }
  }
  return text;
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

// The diagnostic line without its line end, for instance
// "kestro: severe (24): end-of-file during read, unit 1, file /data/obr.inp".
std::string diagnostic_line(Diagnostic number, std::string_view message, int unit,
                            std::string_view path) {
  return "kestro: severe (" + std::to_string(static_cast<int>(number)) +
         "): " + fill_placeholders(message, unit, path);
}

[[noreturn]] void close_and_end(ChannelTable& table, Diagnostic number) {
  // After a failed write the pending lines cannot be written either; after any other failure
  // they are written, so the output file keeps every line produced before it.
  bool keep_pending = number != Diagnostic::write_error && number != Diagnostic::read_only;
  table.close_all_quietly(keep_pending);
  table.say_last_words();
  end_process(static_cast<int>(number) & 0xff);
}

[[noreturn]] void end_with(Channel& channel, Diagnostic number, const std::string& lines) {
  ChannelTable& table = channel.table();
  // No descriptor is closed, and the process does not end, while a helper may still use it.
  table.stop_helpers();
  write_to_standard_error(lines + table.trace().listing());
  close_and_end(table, number);
}

void write_number(int value) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  write_to_standard_error(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}

}  // namespace

void fail_run(Channel& channel, Diagnostic number, int os_error) {
  std::string lines;
  if (os_error != 0) lines = std::string("kestro: ") + std::strerror(os_error) + "\n";
  lines += diagnostic_line(number, message_text(number), channel.number(), channel.path());
  end_with(channel, number, lines + "\n");
}

void fail_run_without_memory(Channel& channel, Diagnostic number) {
  ChannelTable& table = channel.table();
  table.stop_helpers();
  write_to_standard_error("kestro: severe (");
  write_number(static_cast<int>(number));
  write_to_standard_error("): ");
  const std::string_view message = message_text(number);
  size_t from = 0;
  for (size_t k = 0; k + 1 < message.size(); ++k) {
    if (message[k] != '%' || (message[k + 1] != 'd' && message[k + 1] != 's')) continue;
    write_to_standard_error(message.substr(from, k - from));
    if (message[k + 1] == 'd') {
      write_number(channel.number());
    } else {
      write_to_standard_error(channel.path());
    }
    from = k + 2;
  }
  write_to_standard_error(message.substr(from));
  write_to_standard_error("\n");
  close_and_end(table, number);
}

void fail_run_with_message(Channel& channel, Diagnostic number, std::string_view message) {
  end_with(channel, number,
           diagnostic_line(number, message, channel.number(), channel.path()) + "\n");
}

}  // namespace obr
