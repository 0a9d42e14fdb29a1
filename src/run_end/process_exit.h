// Ends the process. The product exits with the status; a harness that runs the program many
// times in one process links its own definition of end_process to catch the end of a run.
#pragma once

namespace obr {

[[noreturn]] void end_process(int status);

}  // namespace obr
