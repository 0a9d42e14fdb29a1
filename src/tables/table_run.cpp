// The phases of a table run: the control file, then as much of the data set as the table
// needs, in the run's order (the ship track file pairs with the loaded records).
#include "tables/table_run.h"

#include "driver/control_file.h"
#include "driver/file_names.h"
#include "driver/run_observer.h"
#include "input/raw_record_file.h"
#include "input/ship_track_file.h"
#include "run_end/memory_refusal.h"
#include "run_end/process_exit.h"
#include "store/record_store.h"
#include "tables/corrected_table.h"
#include "tables/data_set_tables.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/open_file.h"

namespace obr {

namespace {

ControlData load_control(Channel& input) {
  open_channel_for_reading(input, CONTROL_FILE_NAME);
  ControlData control = read_control_file(input);
  input.close();
  return control;
}

// The tables show the values as read; what is irregular about the lines is the report's.
void load_records(Channel& input, const FileNames& names, RecordStore& store) {
  RunObserver nobody;
  open_channel_for_reading(input, names.raw_file_name);
  load_raw_record_file(input, store, nobody);
  input.close();
}

void load_ship_values(Channel& input, const FileNames& names, RecordStore& store) {
  RunObserver nobody;
  open_channel_for_reading(input, names.ship_file_name);
  load_ship_track_file(input, store, nobody);
  input.close();
}

void write_table(ChannelTable& table, TableKind kind, RecordStore& store) {
  Channel& input = table.channel(ChannelTable::INPUT_CHANNEL);
  const ControlData control = load_control(input);
  const FileNames names = compose_file_names(control);
  if (kind == TableKind::corrected) {
    // The corrected file is read on the unit that writes it in a run.
    Channel& corrected = table.channel(ChannelTable::OUTPUT_CHANNEL);
    open_channel_for_reading(corrected, names.output_file_name);
    write_corrected_table(corrected);
    corrected.close();
    return;
  }
  load_records(input, names, store);
  if (kind == TableKind::raw) {
    write_raw_table(store);
    return;
  }
  load_ship_values(input, names, store);
  if (kind == TableKind::ship) {
    write_ship_table(store);
  } else {
    write_triples_table(store, control.mode_offset());
  }
}

}  // namespace

void run_table(TableKind kind, RecordStore& store) {
  ChannelTable table;
  const MemoryRefusal memory_refusal(table);
  TraceScope scope(table.trace(), "table");
  write_table(table, kind, store);
  for (int number = 1; number <= 3; ++number) table.channel(number).close();
  end_process(0);
}

}  // namespace obr
