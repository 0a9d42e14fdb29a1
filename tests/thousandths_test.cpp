// Sample values kept as thousandths: the store must give back every value exactly as it was
// set, and the F7.3 field written from the thousandths must be the field that the general
// writer makes of the value itself, for every number of thousandths the store may hold.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "store/record_store.h"
#include "textio/fixed_field/field_format.h"
#include "textio/fixed_field/fixed_point.h"

namespace obr {
namespace {

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Thousandths, TheStoreGivesBackEveryValueAsSet) {
  auto store = std::make_unique<RecordStore>();
  const double special[] = {0.0,
                            -0.0,
                            0.001,
                            -0.001,
                            0.1,
                            1.0 / 3.0,
                            1.2345,
                            999.999,
                            -99.999,
                            1999999.999,
                            -1999999.999,
                            2e6,
                            -2e6,
                            2147483.647,
                            1e300,
                            5e-324,
                            std::nextafter(0.5, 1.0),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  std::mt19937_64 rng(5);
  int kept_as_thousandths = 0;
  for (int n = 0; n < 2000000; ++n) {
    double v;
    if (n < static_cast<int>(std::size(special))) {
      v = special[n];
    } else if (n % 3 == 0) {
      v = static_cast<double>(static_cast<int64_t>(rng() % 4000001) - 2000000) / 1e3;
    } else if (n % 3 == 1) {
      // one ulp beside a number of thousandths
      const double t = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1e3;
      v = std::nextafter(t, rng() % 2 ? 1e9 : -1e9);
    } else {
      const uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
      if (std::isnan(v)) continue;
    }
    const int r = 1 + n % MAX_RECORDS;
    const int j = 1 + n % MAX_SAMPLES;
    const int k = n % 5;
    store->set_sample(r, j, k, v);
    ASSERT_EQ(bits_of(store->sample(r, j, k)), bits_of(v)) << v;
    int32_t thousandths;
    kept_as_thousandths += store->exact_thousandths(r, j, k, thousandths);
  }
  EXPECT_GT(kept_as_thousandths, 600000);  // the whole numbers of thousandths, nearly a third
}

// Every number of thousandths of the range kept, and beyond the field on either side.
TEST(Thousandths, FieldFromThousandthsIsTheGeneralWritersField) {
  for (int32_t t = -2000000; t <= 2000000; ++t) {
    const uint64_t word = fixed_point::blank_and_f7_3_of_thousandths(t);
    char fast[8];
    std::memcpy(fast, &word, sizeof fast);
    char general[8] = {' '};
    format_real_field(general + 1, 7, 3, t / 1e3);
    ASSERT_EQ(std::string(fast, 8), std::string(general, 8)) << t;
  }
}

}  // namespace
}  // namespace obr
