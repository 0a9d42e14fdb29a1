// Writing whole texts to standard output and standard error, for the report, the usage text
// and the batch's messages.
#pragma once

#include <string_view>

namespace obr {

// Writes all of `text` to the descriptor, retrying interrupted and partial writes; false when
// the system failed the write.
bool write_all(int fd, std::string_view text);

}  // namespace obr
