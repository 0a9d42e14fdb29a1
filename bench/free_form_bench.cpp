// Free-form reading of sample lines as the instruments write them, in MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "textio/channels/channel_table.h"
#include "textio/channels/open_file.h"
#include "textio/free_form/free_form.h"

namespace obr {
namespace {

// Writes lines of five random reals to a temporary file once, then times reading it back whole.
// Each pass makes a new channel table, opens the file, reads its lines into the same five doubles
// and closes it; the file is removed after the last pass.
std::string sample_lines_file(int lines) {
  std::mt19937_64 rng(3);
  // The values run from -99.999 to 100.000, seven characters at most, so the width of 8 leaves a
  // blank between neighbours.
  std::uniform_int_distribution<int> thousandths(-99999, 100000);
  std::string text;
  char line[64];
  for (int k = 0; k < lines; ++k) {
    int n = 0;
    for (int v = 0; v < 5; ++v)
      n += std::snprintf(line + n, sizeof line - n, "%8.3f", thousandths(rng) / 1000.0);
    text.append(line, static_cast<size_t>(n)).append("\r\n");
  }
  // mkstemp writes the chosen name over the X's, so this must be a writable array.
  char name[] = "/tmp/obr-bench-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  ::close(fd);
  return name;
}

void BM_ReadSampleLines(benchmark::State& state) {
  const int lines = 100000;
  const std::string path = sample_lines_file(lines);
  double values[5];
  const FreeFormTarget targets[] = {FreeFormTarget::of(values[0]), FreeFormTarget::of(values[1]),
                                    FreeFormTarget::of(values[2]), FreeFormTarget::of(values[3]),
                                    FreeFormTarget::of(values[4])};
  int64_t bytes = 0;
  for (auto _ : state) {
    ChannelTable table;
    Channel& channel = table.channel(1);
    open_channel(channel, path);
    for (int k = 0; k < lines; ++k) {
      read_free_form(channel, targets, AtEndOfFile::fail_run);
    }
    benchmark::DoNotOptimize(values);
    channel.close();
    // Five fields of 8 characters and the two of the line end make 42 bytes a line, 4200000 a
    // pass.
    bytes += lines * 42;
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * lines * 5);
  ::unlink(path.c_str());
}
// The free-form read of sample lines, as the loading reads those that are not in columns.
BENCHMARK(BM_ReadSampleLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace obr
