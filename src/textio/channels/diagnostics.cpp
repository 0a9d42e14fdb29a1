// Printing a diagnostic and ending the run. Everything goes to standard error in one write per
// line group; standard output is never written.
#include "textio/channels/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/process_exit.h"

namespace obr {

namespace {

void write_to_standard_error(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nowhere left to report to
    }
  }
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

[[noreturn]] void end_with(Channel& channel, Diagnostic number, const std::string& lines) {
  ChannelTable& table = channel.table();
  write_to_standard_error(lines + table.trace().listing());
  // After a failed write the pending lines cannot be written either; after any other failure
  // they are written, so the output file keeps every line produced before it.
  bool keep_pending = number != Diagnostic::write_error && number != Diagnostic::read_only;
  table.close_all_quietly(keep_pending);
  end_process(static_cast<int>(number) & 0xff);
}

}  // namespace

void fail_run(Channel& channel, Diagnostic number, int os_error) {
  std::string lines;
  if (os_error != 0) lines = std::string("kestro: ") + std::strerror(os_error) + "\n";
  lines += diagnostic_line(number, message_text(number), channel.number(), channel.path());
  end_with(channel, number, lines + "\n");
}

void fail_run_with_message(Channel& channel, Diagnostic number, std::string_view message) {
  end_with(channel, number,
           diagnostic_line(number, message, channel.number(), channel.path()) + "\n");
}

}  // namespace obr
