// The full path that a diagnostic names: the name made absolute against the working directory,
// with "." and ".." steps resolved by the text alone (symbolic links are not followed).
#pragma once

#include <string>
#include <string_view>

namespace obr {

std::string full_path(std::string_view name);

// Resolves "." and ".." steps and repeated separators of an absolute path, by the text alone.
std::string normalize_absolute_path(std::string_view path);

}  // namespace obr
