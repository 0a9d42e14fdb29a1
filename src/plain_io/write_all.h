// Writing a whole text to a descriptor, for the diagnostics, the usage text, the report and the
// batch's messages.
#pragma once

#include <string_view>

namespace obr {

// Writes all of `text` to the descriptor, retrying interrupted and partial writes; false when
// the system failed the write.
bool write_all(int fd, std::string_view text);

// The same for a text of whole lines, for tables that their readers take line by line: when
// the system fails a write part-way through a line, a regular file is cut back to the end of
// the last whole line written, so that no part of a line is left to run into what follows.
// Returns 0, or the error of the failed write (EIO when the system wrote nothing and said
// nothing).
int write_whole_lines(int fd, std::string_view text);

}  // namespace obr
