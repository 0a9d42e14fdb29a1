// The phases of the run, in their order: control file, raw record file, output file with its
// header line, ship track file, the walk over the triples, close, stop.
#include "driver/run.h"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "correction/sample_correction.h"
#include "correction/ship_motion.h"
#include "correction/triple_selection.h"
#include "driver/control_file.h"
#include "driver/file_names.h"
#include "driver/thread_count.h"
#include "input/raw_record_file.h"
#include "input/ship_track_file.h"
#include "output/corrected_file.h"
#include "output/triple_writer.h"
#include "report/run_observer.h"
#include "store/record_store.h"
#include "store/sample_prefault.h"
#include "store/store_memory.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/memory_refusal.h"
#include "textio/channels/open_file.h"
#include "textio/channels/process_exit.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

ControlData load_control_file(Channel& input) {
  open_channel(input, CONTROL_FILE_NAME);
  ControlData control = read_control_file(input);
  input.close();
  return control;
}

// Every triple found is dropped or written; either way the search goes on at its second
// record, so overlapping triples are all found.
void walk_triples(Channel& output, RecordStore& store, const ControlData& control, WorkerPool& pool,
                  RunObserver& observer) {
  TripleWriter writer(output, store, pool, observer);
  WalkState walk;
  WalkTally tally;
  while (find_next_triple(store, control.mode_offset(), walk)) {
    tally.found(walk.i, walk.mode_letter);
    if (!ship_values_missing(store, walk.i)) {
      const ShipMotion motion = average_ship_motion(store, walk.i);
      correct_samples(store, walk.i, walk.mode_letter, walk.mode_offset, motion,
                      control.angle_offset);
      writer.add(walk.i, walk.mode_letter);
    } else {
      tally.drop();
      observer.triple_dropped(store, walk.i, walk.mode_letter, missing_ship_values(store, walk.i));
    }
    walk.i += 1;
  }
  writer.flush();
  observer.walk_done(tally);
}

// The output file's name as the user finds it in the working directory: "corrected/NAME".
std::string_view shown_output_name(std::string_view output_file_name) {
  std::string_view name = trim_blanks(output_file_name);
  if (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

// The size of the file open on the channel; 0 when it is not a regular file.
uint64_t regular_file_bytes(const Channel& channel) {
  struct stat status;
  if (::fstat(channel.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

// The phases up to the closing of the output; the helper threads are joined at the end.
void run_phases(ChannelTable& table, RecordStore& store, const ThreadCount& threads,
                RunObserver& observer) {
  advise_large_pages(store);
  Channel& input = table.channel(ChannelTable::INPUT_CHANNEL);
  Channel& output = table.channel(ChannelTable::OUTPUT_CHANNEL);

  const ControlData control = load_control_file(input);
  const FileNames names = compose_file_names(control);
  observer.control_read({trim_blanks(names.raw_file_name), trim_blanks(names.ship_file_name),
                         shown_output_name(names.output_file_name)},
                        control.angle_offset, control.mode_offset());
  open_channel(input, names.raw_file_name);
  WorkerPool pool(helpers_for(threads, regular_file_bytes(input)));
  const ChannelTable::HelperStop helper_stop(table, [&pool] { pool.stop(); });
  {
    const SamplePrefault prefault(store, pool);
    load_raw_record_file(input, store, prefault, observer);
  }
  input.close();
  observer.records_loaded(store.record_count);
  open_output_file(output, names.output_file_name, store);
  open_channel(input, names.ship_file_name);
  load_ship_track_file(input, store, observer);
  input.close();
  observer.ship_track_loaded();
  walk_triples(output, store, control, pool, observer);
  close_output_file(output);
  observer.output_closed();
}

// The normal end: every channel closed, nothing printed, exit status 0.
[[noreturn]] void stop_run(ChannelTable& table) {
  for (int number = 1; number <= 3; ++number) table.channel(number).close();
  table.say_last_words();
  end_process(0);
}

}  // namespace

void run(RecordStore& store, RunMode mode, RunObserver& observer) {
  const ThreadCount threads = choose_thread_count();
  ChannelTable table(mode);
  const ChannelTable::LastWords last_words(table, [&observer] { observer.run_ending(); });
  const MemoryRefusal memory_refusal(table);
  TraceScope scope(table.trace(), "run");
  run_phases(table, store, threads, observer);
  stop_run(table);
}

void run(RecordStore& store) {
  RunObserver nobody;
  run(store, RunMode::write, nobody);
}

}  // namespace obr
