// The cut on the side task and the header line after it.
#include "driver/output_start.h"

#include <sys/stat.h>

#include "output/corrected_file.h"
#include "textio/channels/channel.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/open_file.h"
#include "workers/side_task.h"

namespace obr {

void OutputStart::cut(void* self) {
  OutputStart& start = *static_cast<OutputStart*>(self);
  start.cut_reason_ = Channel::cut_file(start.output_.descriptor());
}

void OutputStart::open(std::string_view output_file_name, std::span<const FileIdentity> inputs) {
  OperationTrace& trace = output_.table().trace();
  TraceScope scope(trace, "open_output_file");
  open_output_channel(output_, output_file_name, inputs);
  const bool cut_to_make = output_.begin_cut();
  trace_at_open_ = trace;
  begun_ = true;
  // Only an old file with bytes to give back makes a cut worth a thread.
  struct stat status;
  if (!cut_to_make) {
    cut_reason_ = 0;
  } else if (::fstat(output_.descriptor(), &status) == 0 && status.st_size > 0) {
    side_.start(&OutputStart::cut, this);
  } else {
    cut(this);
  }
  output_.reserve_output();
  buffer_ready_ = true;
}

void OutputStart::complete() {
  if (!pending()) return;
  completed_ = true;
  side_.wait();
  // A failure from here on is reported as at the open.
  OperationTrace& trace = output_.table().trace();
  const OperationTrace now = trace;
  trace = trace_at_open_;
  output_.end_cut(cut_reason_);
  write_output_header(output_, store_);
  trace = now;
}

void OutputStart::settle_before_failure() {
  if (!pending()) return;
  if (buffer_ready_) {
    complete();
    return;
  }
  // The buffer itself was refused, after the cut.
  completed_ = true;
  side_.wait();
  if (cut_reason_ != 0) {
    output_.table().trace() = trace_at_open_;
    output_.end_cut(cut_reason_);
  }
}

}  // namespace obr
