// obr: removes a ship's motion from measurements taken on board. Without arguments it works in
// the current directory, exactly as it always has; with options or directories it runs the
// command line's batch. See the README.
#include "cli/command_line.h"
#include "run_end/signal_dispositions.h"
#include "run_end/standard_descriptors.h"
#include "store/record_store.h"
#include "store/store_memory.h"

namespace {

// The one record store of the run, zero at the start.
alignas(obr::STORE_ALIGNMENT) obr::RecordStore store;

}  // namespace

int main(int argc, char** argv) {
  obr::hold_standard_descriptors();
  obr::set_signal_dispositions();
  if (argc <= 1) obr::run_alone(store);
  return obr::run_command_line(argc, argv, store);
}
