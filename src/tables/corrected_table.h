// The corrected file as a table: one row for each sample line of each record, in file order,
// with the record's triple, mode and role, its header values and its five sample values; a
// field of asterisks is NaN and named in the row's `overflowed` column.
#pragma once

namespace obr {

class Channel;

// Reads the corrected file open on the channel and writes its table. A file that is not one
// that obr writes ends the run with the syntax diagnostic, naming the line.
void write_corrected_table(Channel& channel);

}  // namespace obr
