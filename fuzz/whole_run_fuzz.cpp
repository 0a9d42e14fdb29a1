// The whole run over an arbitrary raw record file, ship track file and control file, in a
// working directory of its own. The input is split at the first two 0xFF bytes into the
// control file's values (after a fixed first line, so that the names stay inside the working
// directory), the raw record file and the ship track file. A run may end normally or by a
// diagnostic; a crash, a sanitizer report or any other diagnostic than those the input can
// cause is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "fuzz/run_ended.h"
#include "store/record_store.h"

namespace {

obr::RecordStore store;

// Zeroes what the last run wrote: loading fills records up to record_count and the record
// after it, which the end of the file cut short; nothing else but the corrected arrays.
void reset_store() {
  const size_t records = static_cast<size_t>(store.record_count) + 2;
  auto zero = [records](auto& array) {
    std::memset(array.data(), 0, std::min(records, array.size()) * sizeof array[0]);
  };
  zero(store.rec_kind);
  zero(store.rec_line1);
  zero(store.rec_line2);
  store.clear_samples(records);
  zero(store.ship_speed);
  zero(store.ship_heading);
  zero(store.ship_course);
  store.corrected_north.fill(0.0);
  store.corrected_east.fill(0.0);
  store.header_text.fill(0);
  store.record_count = 0;
}

void write_file(const char* name, std::string_view content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool enter_working_directory() {
  char pattern[] = "/dev/shm/obr-fuzz-XXXXXX";
  char* directory = ::mkdtemp(pattern);
  if (directory == nullptr) {
    char fallback[] = "/tmp/obr-fuzz-XXXXXX";
    directory = ::mkdtemp(fallback);
  }
  return directory != nullptr && ::chdir(directory) == 0 && ::mkdir("corrected", 0755) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = enter_working_directory();
  if (!ready) std::abort();
  if (size > 8192) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\xff');
  const size_t second = first == std::string_view::npos ? first : input.find('\xff', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view control = input.substr(0, first);
  const std::string_view raw = input.substr(first + 1, second - first - 1);
  const std::string_view ship = input.substr(second + 1);

  // The names and the file number stay fixed: the fuzzed part begins with the line that the
  // control file ignores, then the offset and the six integers.
  write_file("obr.inp", "abc de\n7\n" + std::string(control));
  write_file("abcde007.raw", raw);
  write_file("shipcr007.dat", ship);
  try {
    obr::run(store, {obr::choose_thread_count(std::getenv("OBR_THREADS"))});
  } catch (const obr::fuzzing::RunEnded& end) {
    if (end.status != 0 && end.status != 9 && end.status != 24 && end.status != 29 &&
        end.status != 59 && end.status != 64 && end.status != 65) {
      std::abort();
    }
  }
  reset_store();
  return 0;
}
