// What a run does with its files: a run writes its output; a check does everything up to the
// output and changes nothing: it creates no file, opens none for writing and writes none, and
// tells from the files as they are what the run's opens and first write would meet.
#pragma once

#include <cstdint>

namespace obr {

enum class RunMode : uint8_t { write, check };

}  // namespace obr
