// Writing a whole text to a descriptor, for the diagnostics, the usage text, the report and the
// batch's messages.
#pragma once

#include <string_view>

namespace obr {

// Writes all of `text` to the descriptor, retrying interrupted and partial writes; false when
// the system failed the write.
bool write_all(int fd, std::string_view text);

}  // namespace obr
