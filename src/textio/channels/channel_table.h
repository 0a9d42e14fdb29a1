// The table of a run's channels and of the operations under way. One table exists for a run;
// the diagnostics use it to name the file of the failing channel and to close every channel.
#pragma once

#include <array>
#include <memory>

#include "textio/channels/channel.h"
#include "textio/channels/operation_trace.h"

namespace obr {

class ChannelTable {
 public:
  static constexpr int INPUT_CHANNEL = 1;
  static constexpr int OUTPUT_CHANNEL = 3;

  ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Channel numbers run from 1 to 3; the run uses 1 and 3.
  Channel& channel(int number) { return *channels_[number - 1]; }
  OperationTrace& trace() { return trace_; }

  // Closes every open channel, keeping its file; buffered output is written when
  // `keep_pending_output` is set.
  void close_all_quietly(bool keep_pending_output);

 private:
  std::array<std::unique_ptr<Channel>, 3> channels_;
  OperationTrace trace_;
};

}  // namespace obr
