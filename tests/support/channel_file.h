// Test support: a file written into a fresh working directory and opened on channel 1 of a
// channel table of its own, as the program opens its input files; and lines followed by the
// readable slack that every line of an input file has.
#pragma once

#include <string>
#include <string_view>

#include "support/program_run.h"
#include "textio/channels/channel_table.h"

namespace obr::testing {

class ChannelFile {
 public:
  explicit ChannelFile(const std::string& content);
  Channel& channel() { return table_.channel(ChannelTable::INPUT_CHANNEL); }

 private:
  WorkDir dir_;
  ChannelTable table_;
};

// The line and then LINE_SLACK bytes of `fill`: view the first line.size() bytes as a line.
std::string with_line_slack(std::string_view line, char fill = 'z');

}  // namespace obr::testing
