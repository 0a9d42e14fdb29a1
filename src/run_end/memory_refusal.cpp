// The new-handler of a run. It is the one place where the system's refusal of memory is seen
// before it becomes an exception, so it can end the run where the allocation was made, with
// the operations under way still known. Being process-wide, it keeps what it needs in one
// record of its own, set and cleared by the MemoryRefusal that installs it.
#include "run_end/memory_refusal.h"

#include <memory>
#include <new>

#include "run_end/diagnostics.h"
#include "run_end/run_files.h"
#include "workers/helper_thread.h"

namespace obr {

namespace {

// Held from the start and given back when memory is refused, so that the diagnostic, which
// builds a few lines of text, finds the little memory it needs.
constexpr size_t RESERVE_BYTES = size_t{64} << 10;

struct Installed {
  RunFiles* files = nullptr;
  std::unique_ptr<char[]> reserve;
  bool reporting = false;  // a refusal is being reported
  std::new_handler previous = nullptr;
};

Installed installed;

void on_refusal() {
  if (installed.files == nullptr || on_helper_thread()) {
    throw std::bad_alloc();
  }
  Unit& unit = installed.files->unit_in_use();
  // Memory refused even for the report (the reserve too small, or never had): the report
  // makes do without.
  if (installed.reporting) fail_run_without_memory(unit, Diagnostic::insufficient_memory);
  installed.reporting = true;
  installed.reserve.reset();
  fail_run(unit, Diagnostic::insufficient_memory);
}

}  // namespace

MemoryRefusal::MemoryRefusal(RunFiles& files) {
  installed.files = &files;
  installed.reporting = false;
  installed.previous = std::set_new_handler(on_refusal);
  // Taken after the handler is in place, so that not even this can end the run unreported.
  installed.reserve.reset(new char[RESERVE_BYTES]);
}

MemoryRefusal::~MemoryRefusal() {
  std::set_new_handler(installed.previous);
  installed.files = nullptr;
  installed.reserve.reset();
}

}  // namespace obr
