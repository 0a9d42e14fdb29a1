// The record store: one data set in memory for the whole run, in arrays of fixed capacity
// that are all zero at the start and never grow. Records and samples are counted from 1, as
// in the files; position 0 of each array is never used.
#pragma once

#include <array>
#include <cstdint>

namespace obr {

inline constexpr int MAX_RECORDS = 5000;
inline constexpr int MAX_SAMPLES = 110;
inline constexpr int HEADER_TEXT_LENGTH = 55;

struct RecordStore {
  // One sample line: smp1 to smp5, as sample[0] to sample[4].
  using Sample = std::array<double, 5>;

  std::array<int32_t, MAX_RECORDS + 1> rec_kind;
  std::array<std::array<int32_t, 7>, MAX_RECORDS + 1> rec_line1;  // values 2 to 8 of line 1
  std::array<std::array<int32_t, 8>, MAX_RECORDS + 1> rec_line2;  // value 5 is sample_count
  std::array<std::array<Sample, MAX_SAMPLES + 1>, MAX_RECORDS + 1> samples;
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
  // smp1 to smp5 of record r, sample j.
  double smp1(int r, int j) const { return samples[r][j][0]; }
  double smp2(int r, int j) const { return samples[r][j][1]; }
  double smp3(int r, int j) const { return samples[r][j][2]; }
  double smp4(int r, int j) const { return samples[r][j][3]; }
  double smp5(int r, int j) const { return samples[r][j][4]; }
};

}  // namespace obr
