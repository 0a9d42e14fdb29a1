// Opening a file on a channel by the rules that every open of the run shares: the name is
// used without its leading and trailing blanks, a missing file is created empty, read-write
// access is asked first and read-only taken when that is refused. A failure ends the run.
#pragma once

#include <span>
#include <string_view>

#include "run_end/diagnostics.h"
#include "textio/channels/file_identity.h"

namespace obr {

class Channel;

void open_channel(Channel& channel, std::string_view composed_name);

// The output's open: as above, but a file that is one of the run's inputs is refused with the
// open-failure diagnostic before it is opened, and nothing is changed.
void open_output_channel(Channel& channel, std::string_view composed_name,
                         std::span<const FileIdentity> inputs);

// The same name rules and diagnostics for a reader that must neither create nor change a
// file: the file is opened for reading only, and a missing one is not found.
void open_channel_for_reading(Channel& channel, std::string_view composed_name);

// The name that the open uses: the composed text without leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);

// The diagnostic for an operating system's reason of a failed open, and whether the
// reason's own description is printed before it.
struct OpenFailure {
  Diagnostic number;
  bool describe;
};
OpenFailure classify_open_error(int error);

}  // namespace obr
