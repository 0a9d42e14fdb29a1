// The fuzz harnesses' end of a run: end_process throws RunEnded instead of exiting, so that a
// run that ends by a diagnostic returns to the harness, which tries the next input.
#pragma once

namespace obr::fuzzing {

struct RunEnded {
  int status;
};

}  // namespace obr::fuzzing
