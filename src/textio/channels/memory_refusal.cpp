// The new-handler of a run. It is the one place where the system's refusal of memory is seen
// before it becomes an exception, so it can end the run where the allocation was made, with
// the operations under way still known. Being process-wide, it keeps what it needs in one
// record of its own, set and cleared by the MemoryRefusal that installs it.
#include "textio/channels/memory_refusal.h"

#include <memory>

#include "textio/channels/channel_table.h"
#include "textio/channels/diagnostics.h"

namespace obr {

namespace {

// Held from the start and given back when memory is refused, so that the diagnostic, which
// builds a few lines of text, finds the little memory it needs.
constexpr size_t RESERVE_BYTES = size_t{64} << 10;

struct Installed {
  ChannelTable* table = nullptr;
  std::thread::id owner;
  std::unique_ptr<char[]> reserve;
  std::new_handler previous = nullptr;
};

Installed installed;

void on_refusal() {
  if (installed.table == nullptr || std::this_thread::get_id() != installed.owner) {
    throw std::bad_alloc();
  }
  ChannelTable& table = *installed.table;
  installed.table = nullptr;  // a refusal while this one is reported is thrown as usual
  installed.reserve.reset();
  fail_run(table.channel_in_use(), Diagnostic::insufficient_memory);
}

}  // namespace

MemoryRefusal::MemoryRefusal(ChannelTable& table) {
  installed.reserve.reset(new char[RESERVE_BYTES]);
  installed.table = &table;
  installed.owner = std::this_thread::get_id();
  installed.previous = std::set_new_handler(on_refusal);
}

MemoryRefusal::~MemoryRefusal() {
  std::set_new_handler(installed.previous);
  installed.table = nullptr;
  installed.reserve.reset();
}

}  // namespace obr
