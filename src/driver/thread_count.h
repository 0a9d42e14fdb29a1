// How many threads the run uses: by default one per CPU that the process may use, up to
// three, and only the loading thread for a small data set; OBR_THREADS, a positive whole
// number, sets the total instead (1: no helper threads), and so does the batch for data sets
// that run side by side. OBR_CHUNK_BYTES sets the size of the chunks in which the helpers load
// the raw record file, so that tests can put chunk boundaries anywhere in a small file.
#pragma once

#include <cstdint>
#include <optional>

namespace obr {

struct ThreadCount {
  unsigned total = 1;
  bool fixed = false;  // the total holds whatever the data set's size
};

// The value of OBR_THREADS when it is a positive whole number; nothing otherwise.
std::optional<unsigned> parse_thread_count(const char* text);

// From the value of OBR_THREADS (null when it is not set), else from the CPUs. A bad value
// ends the process with a one-line message on standard error and exit status 2, before any
// file is opened.
ThreadCount choose_thread_count(const char* setting);

// The bytes of a chunk of the raw record file loaded on the helpers, from the value of
// OBR_CHUNK_BYTES, a whole number from 1 to 2^30 (null when it is not set: 0, the default).
// A bad value ends the process as a bad OBR_THREADS does.
uint64_t choose_chunk_bytes(const char* setting);

// The helper threads for a raw record file of `raw_file_bytes` bytes.
unsigned helpers_for(const ThreadCount& count, uint64_t raw_file_bytes);

}  // namespace obr
