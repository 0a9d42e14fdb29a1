// The thread count of the run, and the refusal of a bad OBR_THREADS.
#include "driver/thread_count.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "plain_io/whole_number.h"
#include "plain_io/write_all.h"
#include "run_end/exit_status.h"
#include "workers/usable_cpus.h"

namespace obr {

namespace {

// Two helpers load the raw record file's chunks and then correct and format the triples while
// the run's thread takes the chunks in order and writes. A third cost CPU time, in moving the
// data between the CPUs and in waking the helpers, for a few per cent of the time at most: with
// four threads the benchmark measured 1.22 to 1.33 times the CPU time of one thread, against
// 1.12 to 1.20 with three, and 1.10 to 1.16 times the floor on 8 CPUs, against 1.13 to 1.15.
// Eight threads against four, with the chunks, were 1.45 against 1.38 times the floor.
constexpr unsigned MOST_THREADS = 3;
// Also the most that OBR_THREADS may ask for.
constexpr unsigned LIMIT_OF_SETTING = 256;
// A raw record file smaller than this is loaded and written sooner by one thread than the
// helpers can be started and fed (about 1000 records of 110 samples).
constexpr uint64_t SMALL_DATA_SET_BYTES = uint64_t{4} << 20;

// The most that OBR_CHUNK_BYTES may ask for.
constexpr uint64_t MOST_CHUNK_BYTES = uint64_t{1} << 30;

[[noreturn]] void refuse_setting(const char* name, uint64_t most, const char* text) {
  const std::string message = std::string("obr: ") + name + " must be a whole number from 1 to " +
                              std::to_string(most) + ", not \"" + text + "\"\n";
  (void)write_all(STDERR_FILENO, message);
  std::exit(MISUSE_STATUS);
}

}  // namespace

std::optional<unsigned> parse_thread_count(const char* text) {
  const std::optional<uint64_t> value = whole_number(text, LIMIT_OF_SETTING);
  if (!value || *value == 0) return std::nullopt;
  return static_cast<unsigned>(*value);
}

ThreadCount choose_thread_count(const char* setting) {
  if (setting != nullptr) {
    const std::optional<unsigned> total = parse_thread_count(setting);
    if (!total) refuse_setting("OBR_THREADS", LIMIT_OF_SETTING, setting);
    return {*total, true};
  }
  const unsigned cpus = usable_cpus();
  return {std::min(cpus, MOST_THREADS), false};
}

uint64_t choose_chunk_bytes(const char* setting) {
  if (setting == nullptr) return 0;
  const std::optional<uint64_t> bytes = whole_number(setting, MOST_CHUNK_BYTES);
  if (!bytes || *bytes == 0) refuse_setting("OBR_CHUNK_BYTES", MOST_CHUNK_BYTES, setting);
  return *bytes;
}

unsigned helpers_for(const ThreadCount& count, uint64_t raw_file_bytes) {
  if (!count.fixed && raw_file_bytes < SMALL_DATA_SET_BYTES) return 0;
  return count.total - 1;
}

}  // namespace obr
