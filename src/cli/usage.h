// The texts that --help and --version print on standard output.
#pragma once

#include <string>

namespace obr {

std::string usage_text();
std::string version_text();

}  // namespace obr
