// Files opened on a channel for the tests of the readers.
#include "support/channel_file.h"

#include "textio/channels/line_input.h"
#include "textio/channels/open_file.h"

namespace obr::testing {

ChannelFile::ChannelFile(const std::string& content) {
  dir_.write("input", content);
  open_channel(channel(), dir_.file("input"));
}

std::string with_line_slack(std::string_view line, char fill) {
  return std::string(line) + std::string(LINE_SLACK, fill);
}

}  // namespace obr::testing
