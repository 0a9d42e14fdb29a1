// The phases of the run, in their order: control file, raw record file, output file with its
// header line, ship track file, the walk over the triples, close, stop.
#include "driver/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/chunked_load.h"
#include "driver/control_file.h"
#include "driver/file_names.h"
#include "driver/helper_memory.h"
#include "driver/output_start.h"
#include "driver/thread_count.h"
#include "driver/triple_walk.h"
#include "input/raw_record_file.h"
#include "input/ship_track_file.h"
#include "output/corrected_file.h"
#include "run_end/memory_refusal.h"
#include "run_end/process_exit.h"
#include "store/record_store.h"
#include "store/store_memory.h"
#include "textio/channels/channel_table.h"
#include "textio/channels/file_identity.h"
#include "textio/channels/open_file.h"
#include "workers/side_task.h"
#include "workers/worker_pool.h"

namespace obr {

namespace {

// Chunks of the raw record file: 45 of a full-size file, each read into one of two buffers a
// helper, about 3 MB in all with three helpers (256 KB and 1 MB measured the same).
constexpr uint64_t DEFAULT_CHUNK_BYTES = uint64_t{512} << 10;

ControlData load_control_file(Channel& input, FileIdentity& identity) {
  open_channel(input, CONTROL_FILE_NAME);
  identity = input.identity();
  ControlData control = read_control_file(input);
  input.close();
  return control;
}

// The size of the file open on the channel; 0 when it is not a regular file.
uint64_t regular_file_bytes(const Channel& channel) {
  struct stat status;
  if (::fstat(channel.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

// The memory that the helpers work in, first in the load and then in the walk. `file_bytes`
// is the size of the raw record file when it is a regular file, 0 otherwise.
size_t helper_memory_bytes(unsigned helpers, uint64_t file_bytes, uint64_t chunk_bytes) {
  if (helpers == 0) return 0;
  const size_t load =
      file_bytes > 0 ? ChunkedRecords::memory_bytes(helpers, file_bytes, chunk_bytes) : 0;
  return std::max(load, walk_memory_bytes(helpers));
}

// The raw record file. With helpers, a regular file is loaded in chunks on them, the loading
// thread taking the chunks in order (chunked_load.h). Otherwise the loading thread reads every
// line itself and converts each sample line as it is read: a line in columns takes a few
// nanoseconds there. The store's fresh pages are faulted in by the loading thread as it takes
// the records, a large page at a time (faulting them in ahead on the side task cost about 2
// per cent more CPU time and gained no time that could be measured).
// `file_bytes` is the size of the regular file open on `input`, 0 for any other file.
void load_raw_file(Channel& input, uint64_t file_bytes, RecordStore& store, WorkerPool& pool,
                   uint64_t chunk_bytes, std::span<char> memory, ReadObserver& observer) {
  if (pool.helpers() > 0 && file_bytes > 0) {
    ChunkedRecords chunks(pool, store, input.descriptor(), file_bytes, chunk_bytes, memory);
    load_raw_record_file(input, store, observer, &chunks);
  } else {
    load_raw_record_file(input, store, observer);
  }
}

// Whether the composed name names an existing regular file.
bool names_regular_file(std::string_view composed_name) {
  const std::string name(trim_blanks(composed_name));
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The output file's name as the user finds it in the working directory: "corrected/NAME".
std::string_view shown_output_name(std::string_view output_file_name) {
  std::string_view name = trim_blanks(output_file_name);
  if (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

// The phases up to the closing of the output; the helper threads are joined at the end.
void run_phases(ChannelTable& table, RecordStore& store, const RunSettings& settings,
                RunObserver& observer) {
  advise_large_pages(store);
  Channel& input = table.channel(ChannelTable::INPUT_CHANNEL);
  Channel& output = table.channel(ChannelTable::OUTPUT_CHANNEL);

  // The inputs, which the output may not be: the control file and the raw record file as
  // opened, the ship track file by the name that will be opened.
  std::array<FileIdentity, 3> inputs;
  const ControlData control = load_control_file(input, inputs[0]);
  const FileNames names = compose_file_names(control);
  observer.note_control(trim_blanks(names.raw_file_name), control.angle_offset,
                        control.mode_offset());
  observer.note_file_names(trim_blanks(names.ship_file_name),
                           shown_output_name(names.output_file_name));
  open_channel(input, names.raw_file_name);
  inputs[1] = input.identity();
  const uint64_t raw_file_bytes = regular_file_bytes(input);
  const unsigned helpers = helpers_for(settings.threads, raw_file_bytes);
  const uint64_t chunk_bytes =
      settings.chunk_bytes != 0 ? settings.chunk_bytes : DEFAULT_CHUNK_BYTES;
  // Before the pool, so that no helper outlives it.
  HelperMemory helper_memory(helper_memory_bytes(helpers, raw_file_bytes, chunk_bytes));
  WorkerPool pool(helpers);
  SideTask side(pool.helpers() > 0);
  OutputStart output_start(output, store, side);
  // The side task's only task is the cut, which settle_before_failure waits for.
  const ChannelTable::HelperStop helper_stop(table, [&pool, &output_start] {
    pool.stop();
    output_start.settle_before_failure();
  });
  load_raw_file(input, raw_file_bytes, store, pool, chunk_bytes, helper_memory.bytes(), observer);
  input.close();
  observer.note_records(store.record_count);
  inputs[2] = identity_of_name(names.ship_file_name);
  output_start.open(names.output_file_name, inputs);
  // Opening a file that is not there creates it, and opening a FIFO lets its writer go on:
  // such an open waits until the output file has its header line.
  if (!names_regular_file(names.ship_file_name)) output_start.complete();
  open_channel(input, names.ship_file_name);
  load_ship_track_file(input, store, observer);
  input.close();
  observer.note_ship_loaded();
  walk_triples(output, store, control.mode_offset(), control.angle_offset, pool, output_start,
               observer, helper_memory.bytes());
  output_start.complete();
  close_output_file(output);
  observer.note_output_closed();
}

// The normal end: every channel closed, nothing printed, exit status 0.
[[noreturn]] void stop_run(ChannelTable& table) {
  for (int number = 1; number <= 3; ++number) table.channel(number).close();
  table.say_last_words({});
  end_process(0);
}

}  // namespace

void run(RecordStore& store, const RunSettings& settings, RunObserver& observer) {
  ChannelTable table(settings.mode);
  const ChannelTable::LastWords last_words(
      table, [&observer](std::string_view failure) { observer.note_run_ending(failure); });
  const MemoryRefusal memory_refusal(table);
  TraceScope scope(table.trace(), "run");
  run_phases(table, store, settings, observer);
  stop_run(table);
}

void run(RecordStore& store, const RunSettings& settings) {
  RunObserver nobody;
  run(store, settings, nobody);
}

}  // namespace obr
