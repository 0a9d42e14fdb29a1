// The free-form reader over arbitrary bytes: the first bytes choose a list of integer and
// real targets, the rest is the file. Reads repeat until the end of the file or a diagnostic.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/memory_file.h"
#include "fuzz/run_ended.h"
#include "textio/channel_table.h"
#include "textio/free_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: the number of targets (0 to 15); byte 1: their types, a bit each, repeating.
  const size_t count = data[0] & 15;
  const uint8_t types = data[1];
  std::vector<int32_t> integers(count, 0);
  std::vector<double> reals(count, 0.0);
  std::vector<obr::FreeFormTarget> targets;
  for (size_t k = 0; k < count; ++k) {
    targets.push_back((types >> (k % 8)) & 1 ? obr::FreeFormTarget::of(reals[k])
                                             : obr::FreeFormTarget::of(integers[k]));
  }
  // One table for every input, so that its line buffer is allocated once.
  static obr::ChannelTable table;
  obr::Channel& channel = table.channel(1);
  obr::fuzzing::attach_memory_file(channel, data + 2, size - 2);
  try {
    // Every read consumes at least one line, so this ends.
    while (obr::read_free_form(channel, targets, true) == obr::ReadResult::ok) {
    }
    channel.close();
  } catch (const obr::fuzzing::RunEnded&) {
  }
  return 0;
}
