// Entering a data set's directory and handing over to the run driver.
#include "batch/data_set_job.h"

#include <unistd.h>

#include <cerrno>

#include "driver/run.h"
#include "report/event_table.h"
#include "report/run_report.h"
#include "run_end/diagnostics.h"
#include "run_end/memory_refusal.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/full_path.h"
#include "textio/channels/open_file.h"

namespace obr {

namespace {

// The failure is shown as the run's first open, on unit 1, would show it for the directory,
// and told to the observer as the run tells its end.
[[noreturn]] void fail_to_enter(const std::string& directory, int error, RunObserver* observer) {
  ChannelTable table;
  const ChannelTable::LastWords last_words(table, [observer](std::string_view failure) {
    if (observer != nullptr) observer->note_run_ending(failure);
  });
  const MemoryRefusal refusal(table);
  TraceScope scope(table.trace(), "run");
  Channel& channel = table.channel(ChannelTable::INPUT_CHANNEL);
  TraceScope entering(table.trace(), "enter_directory", &channel);
  channel.name_for_diagnostic(full_path(directory));
  const OpenFailure failure = classify_open_error(error);
  fail_run(channel, failure.number, failure.describe ? error : 0);
}

}  // namespace

void enter_data_set_directory(const std::string& directory, RunObserver* observer) {
  if (::chdir(directory.c_str()) != 0) fail_to_enter(directory, errno, observer);
}

void run_data_set(const std::string& directory, const RunSettings& settings, ReportForm form,
                  RecordStore& store, RunReport& report) {
  enter_data_set_directory(directory, &report);
  EventTable events(STDOUT_FILENO, directory);
  if (form == ReportForm::long_form) report.events = &events;
  run(store, settings, report);
}

}  // namespace obr
