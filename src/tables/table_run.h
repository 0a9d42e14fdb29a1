// obr --table: a run that loads what a run in the working directory would load, by the same
// readers and with the same diagnostics, and writes it as a table on standard output instead
// of correcting it. It opens every file for reading only, so it creates and changes nothing.
#pragma once

#include "tables/table_kind.h"

namespace obr {

struct RecordStore;

// Ends the process: with status 0 once the table is written, or with a diagnostic's number.
[[noreturn]] void run_table(TableKind kind, RecordStore& store);

}  // namespace obr
