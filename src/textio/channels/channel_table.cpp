// The channel table of a run.
#include "textio/channels/channel_table.h"

namespace obr {

ChannelTable::ChannelTable() {
  for (int k = 0; k < 3; ++k) channels_[k] = std::make_unique<Channel>(*this, k + 1);
}

void ChannelTable::close_all_quietly(bool keep_pending_output) {
  for (auto& channel : channels_) {
    if (channel->is_open()) channel->close_quietly(keep_pending_output);
  }
}

}  // namespace obr
