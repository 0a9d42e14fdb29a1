// end_process for the fuzz harnesses: the run's end becomes an exception the harness catches.
#include "fuzz/run_ended.h"

#include "run_end/process_exit.h"

namespace obr {

void end_process(int status) {
  throw fuzzing::RunEnded{status};
}

}  // namespace obr
