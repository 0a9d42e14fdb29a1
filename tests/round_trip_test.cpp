// Every output field read back through the free-form reader: the corrected file must be
// readable as input again, each value within half a unit of its last decimal, and integers
// exact.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formats/file_layouts.h"
#include "support/channel_file.h"
#include "textio/fixed_field/fixed_line.h"
#include "textio/free_form/free_form.h"

namespace obr {
namespace {

TEST(RoundTrip, SampleAndHeaderLinesReadBackAsWritten) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> sample(-99.9994, 999.9994);
  const int lines = 20000;
  std::vector<std::array<double, 5>> samples(lines);
  std::vector<std::array<int32_t, 8>> headers(lines);
  std::string text;
  for (int k = 0; k < lines; ++k) {
    char line[64];
    for (double& v : samples[k]) v = sample(rng);
    const FieldValue sample_values[] = {samples[k][0], samples[k][1], samples[k][2], samples[k][3],
                                        samples[k][4]};
    text.append(line, build_fixed_line(line, SAMPLE_LAYOUT, sample_values)).append("\r\n");
    // Header line 2: I3, I4, four I3, I2, I4, each value within its field.
    const int widths[] = {3, 4, 3, 3, 3, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
      const int64_t top = static_cast<int64_t>(std::pow(10, widths[f]));
      const int64_t lowest = 1 - top / 10;  // -99 fills an I3 field, 999 too
      headers[k][f] = static_cast<int32_t>(static_cast<int64_t>(rng() % (top - lowest)) + lowest);
    }
    const FieldValue header_values[] = {headers[k][0], headers[k][1], headers[k][2], headers[k][3],
                                        headers[k][4], headers[k][5], headers[k][6], headers[k][7]};
    text.append(line, build_fixed_line(line, HEADER2_LAYOUT, header_values)).append("\r\n");
  }
  testing::ChannelFile file(text);
  Channel& channel = file.channel();
  for (int k = 0; k < lines; ++k) {
    std::array<double, 6> reals{};
    const FreeFormTarget sample_targets[] = {
        FreeFormTarget::of(reals[0]), FreeFormTarget::of(reals[1]), FreeFormTarget::of(reals[2]),
        FreeFormTarget::of(reals[3]), FreeFormTarget::of(reals[4]), FreeFormTarget::of(reals[5])};
    ASSERT_EQ(read_free_form(channel, sample_targets, AtEndOfFile::fail_run), ReadResult::ok);
    for (int v = 0; v < 5; ++v) {
      // The written decimal is the value rounded to thousandths, read back as its nearest double.
      const double written = std::nearbyint(samples[k][v] * 1000.0) / 1000.0;
      ASSERT_LE(std::fabs(reals[v] - samples[k][v]), 0.0005 + 1e-12) << k << " " << v;
      ASSERT_LE(std::fabs(reals[v] - written), 1e-12) << k << " " << v;
    }
    EXPECT_EQ(reals[5], 0.0);  // the fixed 0 after the fifth value
    std::array<int32_t, 8> integers{};
    std::vector<FreeFormTarget> header_targets;
    for (int32_t& v : integers) header_targets.push_back(FreeFormTarget::of(v));
    ASSERT_EQ(read_free_form(channel, header_targets, AtEndOfFile::fail_run), ReadResult::ok);
    ASSERT_EQ(integers, headers[k]) << k;
  }
  channel.close();
}

}  // namespace
}  // namespace obr
