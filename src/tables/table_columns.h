// The columns of the record tables. A record's header values are named by their line and
// place (h1_4 is the fourth value of the first header line), except those the program itself
// uses: the kind, the tilt, the azimuth and the sample count.
#pragma once

#include <array>
#include <string_view>

namespace obr {

inline constexpr std::string_view HEADER1_COLUMNS[8] = {"kind", "tilt", "azimuth", "h1_4",
                                                        "h1_5", "h1_6", "h1_7",    "h1_8"};
inline constexpr std::string_view HEADER2_COLUMNS[8] = {"h2_1",    "h2_2", "h2_3", "h2_4",
                                                        "samples", "h2_6", "h2_7", "h2_8"};
inline constexpr std::string_view SAMPLE_COLUMNS[5] = {"smp1", "smp2", "smp3", "smp4", "smp5"};

// The header values, the sample's number in its record (0 for a record without sample lines)
// and its five values, after the columns of each table's own.
template <size_t OWN, size_t AFTER = 0>
constexpr std::array<std::string_view, OWN + 22 + AFTER> record_columns(
    std::array<std::string_view, OWN> own, std::array<std::string_view, AFTER> after = {}) {
  std::array<std::string_view, OWN + 22 + AFTER> columns{};
  size_t k = 0;
  for (std::string_view name : own) columns[k++] = name;
  for (std::string_view name : HEADER1_COLUMNS) columns[k++] = name;
  for (std::string_view name : HEADER2_COLUMNS) columns[k++] = name;
  columns[k++] = "sample";
  for (std::string_view name : SAMPLE_COLUMNS) columns[k++] = name;
  for (std::string_view name : after) columns[k++] = name;
  return columns;
}

inline constexpr auto RAW_TABLE_COLUMNS = record_columns<1>({"record"});
inline constexpr auto CORRECTED_TABLE_COLUMNS =
    record_columns<4, 1>({"record", "triple", "mode", "role"}, {"overflowed"});

}  // namespace obr
