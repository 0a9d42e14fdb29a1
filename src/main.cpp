// obr: removes a ship's motion from measurements taken on board. It works in the current
// directory and takes no arguments; see the README.
#include "driver/run.h"
#include "store/record_store.h"
#include "store/store_memory.h"
#include "textio/channels/standard_descriptors.h"

namespace {

// The one record store of the run, zero at the start.
alignas(obr::STORE_ALIGNMENT) obr::RecordStore store;

}  // namespace

int main() {
  obr::hold_standard_descriptors();
  obr::run(store);
}
