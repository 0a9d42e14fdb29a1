// The correction of one triple of 110 samples, averaging included.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "correction/sample_correction.h"
#include "correction/ship_motion.h"
#include "store/record_store.h"

namespace obr {
namespace {

// Fills three records with seeded random samples once, then times averaging their ship motion and
// correcting the samples with it.
void BM_CorrectTriple(benchmark::State& state) {
  auto store = std::make_unique<RecordStore>();
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> value(-99.0, 100.0);
  for (int r = 1; r <= 3; ++r) {
    store->rec_line2[r][4] = MAX_SAMPLES;
    store->rec_line1[r] = {25, 120, 1, 2, 3, 4, 5};
    // The speeds are 5, 6 and 7, the headings 80, 160 and 240, the courses 75, 150 and 225, so the
    // average is taken over unequal values.
    store->ship_speed[r] = 4.0 + r;
    store->ship_heading[r] = 80.0 * r;
    store->ship_course[r] = 75.0 * r;
    for (int j = 1; j <= MAX_SAMPLES; ++j) store->set_sample(r, j, 0, value(rng));
  }
  for (auto _ : state) {
    const ShipMotion motion = average_ship_motion(*store, 1);
    correct_samples(*store, 1, ModeLetter::l, 0, motion, 12.5);
    benchmark::DoNotOptimize(store->corrected_north[MAX_SAMPLES]);
  }
  // A pass counts MAX_SAMPLES items, not three times that for the three records.
  state.SetItemsProcessed(state.iterations() * MAX_SAMPLES);
}
BENCHMARK(BM_CorrectTriple);

}  // namespace
}  // namespace obr
