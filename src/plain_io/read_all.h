// Reading a descriptor to its end, for the small files of the system and the diagnostics that
// a data set's process left behind.
#pragma once

#include <string>

namespace obr {

// Appends to `text` everything from the descriptor's position to the end of the file,
// retrying interrupted reads; false when the system failed a read, with `text` holding what
// was read before it.
bool read_all(int fd, std::string& text);

}  // namespace obr
