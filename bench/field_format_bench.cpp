// The field writers of the corrected file, in fields per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "formats/file_layouts.h"
#include "textio/fixed_field/field_format.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/fixed_field/layout_writer.h"

namespace obr {
namespace {

// Times writing one real field, one integer field and a sample line of five reals. The inputs are
// drawn from fixed seeds before timing starts, so the loops do little beyond calling the writers.
// Both line benchmarks share one loop and differ only in the builder passed to it.
std::vector<double> sample_values() {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> value(-99.9995, 100.0);
  std::vector<double> values(1 << 16);
  for (double& v : values) v = value(rng);
  return values;
}

void BM_RealFieldF7_3(benchmark::State& state) {
  const std::vector<double> values = sample_values();
  char out[8];
  size_t k = 0;
  for (auto _ : state) {
    // The mask wraps k at 65536, the size of the vector, so the two must change together.
    format_real_field(out, 7, 3, values[k++ & 0xffff]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealFieldF7_3);

void BM_IntegerFieldI3(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::vector<int32_t> values(1 << 16);
  // Gives -100 to 1099, so -100 and 1000 upward need four characters in a field of three. The cast
  // precedes the subtraction because rng() is unsigned and would wrap below zero.
  for (int32_t& v : values) v = static_cast<int32_t>(rng() % 1200) - 100;
  char out[4];
  size_t k = 0;
  for (auto _ : state) {
    format_integer_field(out, 3, 1, values[k++ & 0xffff]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntegerFieldI3);

// A sample line by the general writer and by the writer compiled from the layout.
template <typename Build>
void sample_lines(benchmark::State& state, Build build) {
  const std::vector<double> values = sample_values();
  char out[SAMPLE_LAYOUT.line_length];
  size_t k = 0;
  for (auto _ : state) {
    const FieldValue line[] = {values[k & 0xffff], values[(k + 1) & 0xffff],
                               values[(k + 2) & 0xffff], values[(k + 3) & 0xffff],
                               values[(k + 4) & 0xffff]};
    // 65536 is not a multiple of 5: the line at k = 65535 takes the last value and the first four,
    // so the next lap starts at index 4 and groups the values differently.
    k += 5;
    benchmark::DoNotOptimize(build(out, line));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 5);
}

void BM_SampleLine(benchmark::State& state) {
  sample_lines(state, [](char* out, std::span<const FieldValue, 5> line) {
    return build_fixed_line(out, SAMPLE_LAYOUT, line);
  });
}
BENCHMARK(BM_SampleLine);

void BM_SampleLineCompiled(benchmark::State& state) {
  sample_lines(state, [](char* out, std::span<const FieldValue, 5> line) {
    return build_layout_line<SAMPLE_LAYOUT>(out, line);
  });
}
BENCHMARK(BM_SampleLineCompiled);

}  // namespace
}  // namespace obr
