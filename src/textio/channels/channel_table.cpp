// The channel table of a run.
#include "textio/channels/channel_table.h"

namespace obr {

ChannelTable::ChannelTable(RunMode mode)
    : channels_{{{*this, 1}, {*this, 2}, {*this, 3}}}, mode_(mode) {}

void ChannelTable::close_all_quietly(PendingOutput pending) {
  for (Channel& channel : channels_) {
    if (channel.is_open()) channel.close_quietly(pending);
  }
}

Channel& ChannelTable::channel_in_use() {
  Channel& input = channel(INPUT_CHANNEL);
  Channel& output = channel(OUTPUT_CHANNEL);
  if (input.is_open()) return input;
  if (output.is_open()) return output;
  // Until note_opening is first called there is no such channel; with channels 1 and 3 both
  // closed, the failure is then reported on the input channel, as unit 1.
  return opening_ != nullptr ? *opening_ : input;
}

}  // namespace obr
