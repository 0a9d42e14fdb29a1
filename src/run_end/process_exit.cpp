// The product's end of a run: the process exits with the status.
#include "run_end/process_exit.h"

#include <cstdlib>

namespace obr {

void end_process(int status) {
  std::exit(status);
}

}  // namespace obr
