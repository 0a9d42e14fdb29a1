// The tables of what a run loads into the record store: the raw record file's records, the
// ship track file's values, and the triples that the walk finds with what becomes of them.
#pragma once

#include <cstdint>

namespace obr {

struct RecordStore;

// One row for each sample line of each loaded record (one with sample 0 and NaN for a record
// without sample lines), with the record's header values.
void write_raw_table(const RecordStore& store);

// One row for each loaded record: its ship values and which of them are missing.
void write_ship_table(const RecordStore& store);

// One row for each triple the walk finds, in the walk's order: its first record, its mode,
// whether it was written or dropped, and the missing ship values that dropped it.
void write_triples_table(const RecordStore& store, int32_t control_mode_offset);

}  // namespace obr
