// The record store: one data set in memory for the whole run, in arrays of fixed capacity
// that are all zero at the start and never grow. Records and samples are counted from 1, as
// in the files; position 0 of each array is never used.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace obr {

inline constexpr int MAX_RECORDS = 5000;
inline constexpr int MAX_SAMPLES = 110;
inline constexpr int HEADER_TEXT_LENGTH = 55;

struct RecordStore {
  // One sample line: smp1 to smp5, as sample[0] to sample[4].
  using Sample = std::array<double, 5>;
  // The same line in thousandths, where each value is exactly its number of thousandths
  // divided by 1000 and none is a negative zero.
  using SampleThousandths = std::array<int32_t, 5>;
  // The largest magnitude kept in thousandths.
  static constexpr double THOUSANDTHS_RANGE = 2e6;

  std::array<int32_t, MAX_RECORDS + 1> rec_kind;
  std::array<std::array<int32_t, 7>, MAX_RECORDS + 1> rec_line1;  // values 2 to 8 of line 1
  std::array<std::array<int32_t, 8>, MAX_RECORDS + 1> rec_line2;  // value 5 is sample_count
  // The line of the raw record file on which the record's first header line begins, for
  // naming the record to the user.
  std::array<int64_t, MAX_RECORDS + 1> rec_first_line;
  std::array<double, MAX_RECORDS + 1> ship_speed;
  std::array<double, MAX_RECORDS + 1> ship_heading;
  std::array<double, MAX_RECORDS + 1> ship_course;
  std::array<double, MAX_SAMPLES + 1> corrected_north;
  std::array<double, MAX_SAMPLES + 1> corrected_east;
  std::array<char, HEADER_TEXT_LENGTH> header_text;
  int32_t record_count;

  // The header values that the correction uses: the second and third of line 1.
  int32_t tilt(int r) const { return rec_line1[r][0]; }
  int32_t azimuth(int r) const { return rec_line1[r][1]; }
  int32_t sample_count(int r) const { return rec_line2[r][4]; }
  // Value k (0 to 4) of sample j of record r.
  double sample(int r, int j, int k) const {
    const int32_t t = sample_thousandths_[r][j][k];
    if (t > NEGATIVE_ZERO) [[likely]]
      return t / 1e3;
    return t == NEGATIVE_ZERO ? -0.0 : other_values_[static_cast<size_t>(t - OTHER_VALUE)];
  }
  // The same value as its number of thousandths, when it is kept as one: false for a value
  // that is not a whole number of thousandths, and for a negative zero.
  bool exact_thousandths(int r, int j, int k, int32_t& thousandths) const {
    thousandths = sample_thousandths_[r][j][k];
    return thousandths > NEGATIVE_ZERO;
  }
  // The five entries of sample j of record r as kept: an entry above last_mark() is its
  // value's number of thousandths, as exact_thousandths gives it.
  const int32_t* sample_entries(int r, int j) const { return sample_thousandths_[r][j].data(); }
  static constexpr int32_t last_mark() { return NEGATIVE_ZERO; }
  Sample sample_values(int r, int j) const {
    return {sample(r, j, 0), sample(r, j, 1), sample(r, j, 2), sample(r, j, 3), sample(r, j, 4)};
  }
  void set_sample(int r, int j, int k, double value) {
    if (value > -THOUSANDTHS_RANGE && value < THOUSANDTHS_RANGE) {
      const auto t = static_cast<int32_t>(std::nearbyint(value * 1e3));
      if (t / 1e3 == value) {
        // Equal doubles are the same double, except for the sign of zero.
        sample_thousandths_[r][j][k] = t == 0 && std::signbit(value) ? NEGATIVE_ZERO : t;
        return;
      }
    }
    // Each value of a run is set once, so the marks never run out.
    if (other_values_.size() == MOST_OTHER_VALUES) std::abort();
    sample_thousandths_[r][j][k] = OTHER_VALUE + static_cast<int32_t>(other_values_.size());
    other_values_.push_back(value);
  }
  void set_sample_values(int r, int j, const Sample& values) {
    for (int k = 0; k < 5; ++k) set_sample(r, j, k, values[k]);
  }
  // A whole sample line of values each exactly its number of thousandths divided by 1000,
  // within THOUSANDTHS_RANGE, none a negative zero.
  void set_sample_thousandths(int r, int j, const SampleThousandths& thousandths) {
    sample_thousandths_[r][j] = thousandths;
  }
  // Samples j to j + lines - 1 of record r at once, from their lines' five entries each in a
  // row, every line as set_sample_thousandths takes it.
  void set_samples_thousandths(int r, int j, const int32_t* entries, int lines) {
    static_assert(sizeof(SampleThousandths) == 5 * sizeof(int32_t));
    std::memcpy(&sample_thousandths_[r][j], entries,
                static_cast<size_t>(lines) * sizeof(SampleThousandths));
  }

  // Zero again, the samples of the records before `records` and every other value, for a
  // store used by more than one run.
  void clear_samples(size_t records) {
    for (size_t r = 0; r < records && r < sample_thousandths_.size(); ++r) {
      sample_thousandths_[r] = {};
    }
    other_values_.clear();
  }

  // smp1 to smp5 of record r, sample j.
  double smp1(int r, int j) const { return sample(r, j, 0); }
  double smp2(int r, int j) const { return sample(r, j, 1); }
  double smp3(int r, int j) const { return sample(r, j, 2); }
  double smp4(int r, int j) const { return sample(r, j, 3); }
  double smp5(int r, int j) const { return sample(r, j, 4); }

 private:
  // Nearly every value read is a whole number of thousandths, kept as that number. Any other
  // value is marked: a negative zero by its own mark, the others by their place in
  // other_values_, so the store takes half the memory (and the page clearing) that doubles
  // would.
  static constexpr int32_t OTHER_VALUE = INT32_MIN;  // the first of a mark for each other value
  static constexpr int32_t MOST_OTHER_VALUES = MAX_RECORDS * MAX_SAMPLES * 5;
  static constexpr int32_t NEGATIVE_ZERO = OTHER_VALUE + MOST_OTHER_VALUES;
  // All the numbers of thousandths kept lie above the marks.
  static_assert(-THOUSANDTHS_RANGE * 1e3 > NEGATIVE_ZERO);

  std::array<std::array<SampleThousandths, MAX_SAMPLES + 1>, MAX_RECORDS + 1> sample_thousandths_;
  // Set only by the loading thread, which converts every line that has such a value itself.
  std::vector<double> other_values_;
};

}  // namespace obr
